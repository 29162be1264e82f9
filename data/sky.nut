// Sky vectors for the sun's angle from the zenith (0 overhead, 90 on the
// horizon) and the sky's name. The meaning of each vector is listed in
// world.hlsli. Three keys are blended: day up to 75 degrees, sunset at 90,
// night from 102 on; the moon's light alone is full from 96 on.

sky_keys <- {
  normal = {
    day = [[1, 1, 1], [0, 0, 0], [0.45, 0.15, 0.06], [0, 0, 0], [1, 0, 0],
           [0.346021, 0, 0], [1, 0, 0], [3, 6, 15], [2, 0, 0], [2, 0, 0]]
    sunset = [[0.55, 0.45, 0.45], [0.9, 0.35, 0.1], [0.45, 0.15, 0.06], [0.02, 0.02, 0.03], [0.45, 0, 0],
              [0.8, 0, 0], [1.2, 0, 0], [3, 6, 15], [1.6, 0, 0], [1.5, 0, 0]]
    night = [[0.03, 0.04, 0.08], [0, 0, 0], [0.45, 0.15, 0.06], [0.02, 0.025, 0.05], [0.05, 0, 0],
             [0, 0, 0], [0, 0, 0], [3, 6, 15], [0, 1.1, 0], [1, 0, 0]]
  }
  // Thick haze: a grey horizon, a paler zenith and dense fog.
  hazy = {
    day = [[0.85, 0.85, 0.8], [0, 0, 0], [0.45, 0.15, 0.06], [0.05, 0.05, 0.05], [0.6, 0, 0],
           [0.6, 0, 0], [0.6, 0, 0], [4, 6, 10], [1.6, 0, 0], [6, 0, 0]]
    sunset = [[0.5, 0.4, 0.35], [0.7, 0.3, 0.1], [0.45, 0.15, 0.06], [0.04, 0.03, 0.03], [0.3, 0, 0],
              [0.9, 0, 0], [0.6, 0, 0], [4, 6, 10], [1.2, 0, 0], [5, 0, 0]]
    night = [[0.04, 0.04, 0.05], [0, 0, 0], [0.45, 0.15, 0.06], [0.03, 0.03, 0.04], [0.03, 0, 0],
             [0, 0, 0], [0, 0, 0], [4, 6, 10], [0, 1.2, 0], [4, 0, 0]]
  }
}

function blend_keys(a, b, t) {
  local out = [];
  for (local i = 0; i < 10; i++) {
    local v = [];
    for (local k = 0; k < 3; k++) v.append(a[i][k] + (b[i][k] - a[i][k]) * t);
    out.append(v);
  }
  return out;
}

function blend_sky(keys, zenith) {
  if (zenith <= 75) return keys.day;
  if (zenith <= 90) return blend_keys(keys.day, keys.sunset, (zenith - 75) / 15.0);
  if (zenith <= 102) return blend_keys(keys.sunset, keys.night, (zenith - 90) / 12.0);
  return keys.night;
}

// The last vectors handed out, for the developer tools.
sky_shown <- null;

// The moon's light (vector 8 y) is full once the sun is 6 degrees below the
// horizon: blended in over the whole way to the night key, it left the dusk
// darker than the night. From 102 degrees on the vectors are the night key
// itself.
function moon_rise(keys, zenith, vectors) {
  if (zenith <= 90 || zenith >= 102) return;
  vectors[8][1] = keys.night[8][1] * (zenith >= 96 ? 1.0 : (zenith - 90) / 6.0);
}

function get_sky_colors(zenith, name) {
  local key = name in sky_keys ? name : "normal";
  local vectors = blend_sky(sky_keys[key], zenith);
  moon_rise(sky_keys[key], zenith, vectors);
  sky_shown = { zenith = zenith, key = key, vectors = vectors };
  return vectors;
}

// The developer tools' Debug menu (F5 with "devkeys" set): the sky's key, the
// sun's angle and the sky's own colours as they are now.
function do_imgui(place) {
  if (place != DevTools_DebugMenu || sky_shown == null) return;
  ImGuiSeparator();
  ImGuiText(format("Sky \"%s\", sun %.1f degrees from the zenith", sky_shown.key, sky_shown.zenith));
  local v = sky_shown.vectors;
  foreach (i, label in ["horizon base", "horizon glow", "ambient"]) {
    local c = v[[0, 1, 3][i]];
    local line = format("%s %.2f %.2f %.2f", label, c[0], c[1], c[2]);
    // The hue at full brightness: a night colour would vanish on the menu.
    // Black has no hue: its line keeps the menu's text colour.
    local m = 0.0;
    foreach (x in c) if (x > m) m = x;
    if (m > 0)
      ImGuiTextColored([c[0] / m, c[1] / m, c[2] / m, 1.0], line);
    else
      ImGuiText(line);
  }
  ImGuiLabelText("sunlight", format("%.2f", v[8][0]));
}
