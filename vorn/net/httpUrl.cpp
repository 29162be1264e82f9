/*
 * Splits a plain URL into host, port and path by scanning for delimiters, and percent-encodes text
 * one byte at a time. The path is not copied, so the URL string must outlive the parsed result.
 */
#include <cstring>

#include "http.h"
#include "httpRequest.h"

bool parse_http_url(const char* url, HttpUrl* out) {
  static const char kScheme[] = "http://";
  if (strncmp(url, kScheme, sizeof(kScheme) - 1) != 0) return false;
  const char* host = url + sizeof(kScheme) - 1;
  // The first ':' anywhere after the scheme ends the host, even one inside the path.
  const char* colon = strchr(host, ':');
  const char* hostEnd = colon ? colon : host + strcspn(host, "/");
  // The comparison leaves room for the terminator: 255 characters of host fit, 256 are refused.
  if (hostEnd - host >= int(sizeof(out->host))) return false;
  memcpy(out->host, host, size_t(hostEnd - host));
  out->host[hostEnd - host] = 0;
  const char* path = hostEnd;
  if (colon) {
    const char* port = colon + 1;
    path = port + strcspn(port, "/");
    if (path - port >= int(sizeof(out->port))) return false;
    memcpy(out->port, port, size_t(path - port));
    out->port[path - port] = 0;
  } else {
    strcpy(out->port, "80");
  }
  out->path = path;
  return true;
}

void http_append_encoded(DynArray<char>& out, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  // Reading bytes as unsigned keeps values above 127 from giving a negative index into kHex; 0xE9
  // becomes "%E9".
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    unsigned char c = *p;
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.';
    if (keep) {
      out.push(char(c));
    } else {
      char esc[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.append(3, esc);
    }
  }
}
