// The 44 component types of the game-object world, declared once. Everything
// per component is generated from this table: the component records and their
// copy and destroy rules, the component index, the builder's pointers, the
// pools of a world state, the has/get accessors and the save records.
//
// Components appear in ascending byte order of their names (upper case first, so
// IKSolver precedes IdleSound); the position is the component index that entity
// classes, pools, builders and saved states share. Fields appear in memory order.
//
//   C(Name, Methods)  opens a component; Methods declares the operations beyond
//                     the plain accessors (gameobjComponentMethods.h)
//   E(Name)           closes it
//   F(type, field, Accessor, default, save, copy, access)
//     Accessor  the field's name as it appears in get<Accessor>/set<Accessor>
//     save      SAVED or NOT_SAVED: whether the component's save record holds it
//     copy      what copying and destroying does (gameobjCopyOps.h)
//     access    GETSET (getter and setter), GET, REF (getter of a reference) or
//               NONE (no plain accessor: the field has an operation of its own)
//
// A default of QY_RANDOM_UNIT ([0, 1)) or QY_RANDOM_SIGNED ([-1, 1)) draws once
// from the shared game generator at construction.
#pragma once

#include "gen/gameobjComponentMethods.h"

// Lists every component and field as calls to three macros that the includer supplies, so the
// table emits nothing until it is expanded. gameobjComponents.h expands it repeatedly: first for
// the index enum, then for the constants that classify copying, the field records, the acquire and
// release functions, and last the component types, which need all of those. Each expansion picks
// the columns it wants and ignores the rest. One edit to a row therefore changes layout,
// construction, copying, destruction and accessors together.
#define QY_GAMEOBJ_COMPONENTS(C, F, E) \
  C(Actor, QY_METHODS_Actor) \
    F(__m128, targetPos, TargetPos, make_vec4(0, 0, 0, 1), SAVED, VALUE, GET) \
    F(__m128, targetDir, TargetDir, vzero(), SAVED, VALUE, GET) \
    F(IdList, parts, Parts, {}, SAVED, DEEP, NONE) \
    F(int, moveType, MoveType, 1, SAVED, VALUE, GETSET) \
    F(float, targetNearRange, TargetNearRange, 0.1f, SAVED, VALUE, GETSET) \
    F(float, walkHeight, WalkHeight, 1.0f, SAVED, VALUE, GETSET) \
    F(float, baseSpeed, BaseSpeed, 5.0f, SAVED, VALUE, GETSET) \
    F(float, speedMul, SpeedMul, 1.0f, SAVED, VALUE, GETSET) \
    F(float, baseAccel, BaseAccel, 20.0f, SAVED, VALUE, GETSET) \
    F(float, accelMul, AccelMul, 1.0f, SAVED, VALUE, GETSET) \
    F(float, baseTurnSpeed, BaseTurnSpeed, 20.0f, SAVED, VALUE, GETSET) \
    F(float, turnSpeedMul, TurnSpeedMul, 1.0f, SAVED, VALUE, GETSET) \
    F(float, swimSpeedMul, SwimSpeedMul, 0.5f, SAVED, VALUE, GETSET) \
    F(float, swimAccelMul, SwimAccelMul, 0.25f, SAVED, VALUE, GETSET) \
    F(__m128, curDir, CurDir, vzero(), SAVED, VALUE, NONE) \
    F(float, turnAccel, TurnAccel, 10.0f, SAVED, VALUE, GETSET) \
    F(float, turnAccelMul, TurnAccelMul, 1.0f, SAVED, VALUE, GETSET) \
    F(String, damageSound, DamageSound, {}, SAVED, DEEP, GETSET) \
    F(bool, reachedTarget, ReachedTarget, false, SAVED, VALUE, GETSET) \
  E(Actor) \
  C(ActorPart, QY_NO_METHODS) \
    F(GameObjId, parent, Parent, {}, SAVED, VALUE, GETSET) \
  E(ActorPart) \
  C(Behavior, QY_METHODS_Behavior) \
    F(ScriptSlot, data, Data, new_behavior_data(), SAVED, DEEPCOPY, NONE) \
    F(BaseBehavior*, behavior, Behavior, nullptr, SAVED, SHARED, GET) \
  E(Behavior) \
  C(Building, QY_METHODS_Building) \
    F(__m128, footprint, Footprint, vzero(), NOT_SAVED, VALUE, NONE) \
    F(BuildingScheme*, scheme, Scheme, nullptr, NOT_SAVED, VALUE, NONE) \
    F(String, schemeName, SchemeName, {}, SAVED, DEEP, REF) \
    F(float, seed, Seed, QY_RANDOM_UNIT, SAVED, VALUE, NONE) \
    F(uint32_t, value0, Value0, 0, SAVED, VALUE, NONE) \
    F(uint32_t, spawnParam0, SpawnParam0, 0, SAVED, VALUE, NONE) \
    F(uint32_t, spawnParam2, SpawnParam2, 0, SAVED, VALUE, NONE) \
    F(uint32_t, spawnParam1, SpawnParam1, 0, SAVED, VALUE, NONE) \
    F(int, spawnFlip, SpawnFlip, 0, SAVED, VALUE, GETSET) \
    F(float, value1, Value1, 10.0f, SAVED, VALUE, NONE) \
    F(float, param, Param, 20.0f, SAVED, VALUE, NONE) \
    F(bool, spawnImmediate, SpawnImmediate, false, SAVED, VALUE, GETSET) \
    F(bool, spawned, Spawned, false, SAVED, VALUE, GET) \
  E(Building) \
  C(Burnable, QY_METHODS_Burnable) \
    F(__m128, areaA, AreaA, vzero(), SAVED, VALUE, NONE) \
    F(__m128, areaB, AreaB, vzero(), SAVED, VALUE, NONE) \
    F(float, burnTime, BurnTime, -1.0f, SAVED, VALUE, NONE) \
    F(uint32_t, accum, Accum, 0, SAVED, VALUE, NONE) \
    F(float, partsPerSec, PartsPerSec, 150.0f, SAVED, VALUE, GETSET) \
    F(float, totalBurnTime, TotalBurnTime, 10.0f, SAVED, VALUE, GETSET) \
  E(Burnable) \
  C(CasterMana, QY_METHODS_CasterMana) \
    F(float, cur, Cur, 0.0f, SAVED, VALUE, GETSET) \
    F(float, max, Max, 1.0f, SAVED, VALUE, GETSET) \
    F(float, regen, Regen, 1.0f, SAVED, VALUE, GETSET) \
  E(CasterMana) \
  C(CasterSpells, QY_METHODS_CasterSpells) \
    F(GameObjId, curL, CurL, {}, SAVED, VALUE, GETSET) \
    F(GameObjId, curR, CurR, {}, SAVED, VALUE, GETSET) \
    F(IdList, spells, Spells, {}, SAVED, DEEP, NONE) \
  E(CasterSpells) \
  C(Castle, QY_NO_METHODS) \
    F(int, level, Level, 1, SAVED, VALUE, GETSET) \
    F(int, maxGatherers, MaxGatherers, 1, SAVED, VALUE, GETSET) \
    F(float, maxMana, MaxMana, 1.0f, SAVED, VALUE, GETSET) \
    F(float, size, Size, 4.0f, SAVED, VALUE, GETSET) \
    F(float, manaThreshold, ManaThreshold, -1.0f, SAVED, VALUE, GETSET) \
  E(Castle) \
  C(ContactDamage, QY_NO_METHODS) \
    F(float, damage, Damage, 1.0f, SAVED, VALUE, GETSET) \
  E(ContactDamage) \
  C(DebugStuff, QY_METHODS_DebugStuff) \
    F(DebugStuffData*, data, Data, new DebugStuffData, SAVED, SHARED, NONE) \
  E(DebugStuff) \
  C(EventListener, QY_METHODS_EventListener) \
    F(ScriptSlot, inst, Inst, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onCustom, OnCustom, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onDeath, OnDeath, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onRemoving, OnRemoving, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onAdding, OnAdding, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onSlowUpdate, OnSlowUpdate, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onFastUpdate, OnFastUpdate, {}, SAVED, SCRIPT, NONE) \
  E(EventListener) \
  C(Faction, QY_NO_METHODS) \
    F(String, name, Name, {}, SAVED, DEEP, GETSET) \
  E(Faction) \
  C(FluidSource, QY_NO_METHODS) \
    F(float, radius, Radius, 3.0f, SAVED, VALUE, GETSET) \
    F(float, flow, Flow, 0.0f, SAVED, VALUE, GETSET) \
    F(float, delay, Delay, 0.5f, SAVED, VALUE, GETSET) \
    F(bool, lava, Lava, false, SAVED, VALUE, GETSET) \
  E(FluidSource) \
  C(GroundPlaced, QY_NO_METHODS) \
    F(__m128, pivot, Pivot, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
  E(GroundPlaced) \
  C(Health, QY_METHODS_Health) \
    F(float, cur, Cur, 1.0f, SAVED, VALUE, GETSET) \
    F(float, max, Max, 1.0f, SAVED, VALUE, GET) \
    F(float, regen, Regen, 0.0f, SAVED, VALUE, GETSET) \
    F(float, lastDamage, LastDamage, 0.0f, SAVED, VALUE, GETSET) \
    F(float, lastHealing, LastHealing, 0.0f, SAVED, VALUE, GETSET) \
    F(float, waterDamage, WaterDamage, 0.0f, SAVED, VALUE, GETSET) \
    F(float, lavaDamage, LavaDamage, 1.0f, SAVED, VALUE, GETSET) \
    F(float, contactDamagePeriod, ContactDamagePeriod, 0.5f, SAVED, VALUE, GETSET) \
    F(uint32_t, contactDamageTimer, ContactDamageTimer, 0, SAVED, VALUE, NONE) \
  E(Health) \
  C(IKSolver, QY_METHODS_IKSolver) \
    F(IKParticles, particles, Particles, {}, SAVED, DEEP, NONE) \
    F(IKAction*, action, Action, nullptr, SAVED, SHARED, GET) \
  E(IKSolver) \
  C(IdleSound, QY_METHODS_IdleSound) \
    F(String, eventName, EventName, {}, SAVED, DEEP, GETSET) \
    F(float, minPeriod, MinPeriod, 5.0f, SAVED, VALUE, GETSET) \
    F(float, maxPeriod, MaxPeriod, 20.0f, SAVED, VALUE, GET) \
    F(float, delay, Delay, 0.5f, SAVED, VALUE, GETSET) \
  E(IdleSound) \
  C(LightPillarEffect, QY_METHODS_LightPillarEffect) \
    F(float, saturation, Saturation, 0.5f, SAVED, VALUE, GETSET) \
    F(TrailIds<30>, trails, Trails, {}, NOT_SAVED, VALUE, NONE) \
    F(TrailValues, trailValues, TrailValues, {}, NOT_SAVED, VALUE, NONE) \
    F(float, seed, Seed, QY_RANDOM_UNIT, NOT_SAVED, VALUE, NONE) \
  E(LightPillarEffect) \
  C(ManaOwner, QY_NO_METHODS) \
    F(double, mana, Mana, 0.0, SAVED, VALUE, GET) \
    F(D3dColor, color, Color, 0xffffffffu, SAVED, VALUE, GETSET) \
  E(ManaOwner) \
  C(MapArrow, QY_NO_METHODS) \
    F(D3dColor, color, Color, 0x88881111u, SAVED, VALUE, GETSET) \
    F(float, offset, Offset, 0.0f, SAVED, VALUE, GETSET) \
    F(GameObjId, target, Target, {}, SAVED, VALUE, GETSET) \
  E(MapArrow) \
  C(MapIcon, QY_METHODS_MapIcon) \
    F(D3dColor, color, Color, 0u, SAVED, VALUE, GETSET) \
    F(D3dColor, shadow, Shadow, 0u, SAVED, VALUE, GETSET) \
    F(float, size, Size, 0.25f, SAVED, VALUE, GETSET) \
    F(float, dirCos, DirCos, 1.0f, SAVED, VALUE, NONE) \
    F(float, dirSin, DirSin, 0.0f, SAVED, VALUE, NONE) \
    F(String, icon, Icon, {}, SAVED, DEEP, NONE) \
    F(int, iconId, IconId, -1, NOT_SAVED, VALUE, NONE) \
  E(MapIcon) \
  C(Missile, QY_METHODS_Missile) \
    F(__m128, dir, Dir, vzero(), SAVED, VALUE, NONE) \
    F(ScriptSlot, inst, Inst, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onHitObject, OnHitObject, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onHitSurface, OnHitSurface, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onTrigger, OnTrigger, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, getHomingDir, GetHomingDir, {}, SAVED, SCRIPT, NONE) \
    F(float, life, Life, 5.0f, SAVED, VALUE, GETSET) \
    F(GameObjId, owner, Owner, {}, SAVED, VALUE, GETSET) \
    F(float, triggerDelay, TriggerDelay, -1.0f, SAVED, VALUE, GETSET) \
    F(float, turnSpeed, TurnSpeed, 20.0f, SAVED, VALUE, GETSET) \
    F(float, turnAccel, TurnAccel, 10.0f, SAVED, VALUE, GETSET) \
  E(Missile) \
  C(MissileEffect, QY_METHODS_MissileEffect) \
    F(ScriptSlot, func, Func, {}, SAVED, SCRIPT, NONE) \
    F(D3dColor, color, Color, 0xffffffffu, SAVED, VALUE, GETSET) \
  E(MissileEffect) \
  C(Moving, QY_NO_METHODS) \
    F(__m128, vel, Vel, vzero(), SAVED, VALUE, GETSET) \
    F(float, gravityScale, GravityScale, 1.0f, SAVED, VALUE, GETSET) \
    F(float, linearDamping, LinearDamping, 0.0f, SAVED, VALUE, GETSET) \
  E(Moving) \
  C(Perception, QY_METHODS_Perception) \
    F(PercEvents, events, Events, {}, SAVED, DEEP, NONE) \
    F(float, lifetime, Lifetime, 30.0f, SAVED, VALUE, GETSET) \
    F(float, coneCos, ConeCos, -2.0f, SAVED, VALUE, NONE) \
    F(float, outerRangeFactor, OuterRangeFactor, 0.5f, SAVED, VALUE, GETSET) \
  E(Perception) \
  C(PhysBody, QY_METHODS_PhysBody) \
    F(WorldContacts, worldContacts, WorldContacts, {}, NOT_SAVED, VALUE, NONE) \
    F(IntList, contacts, Contacts, {}, NOT_SAVED, DEEP, NONE) \
    F(IdList, excluded, Excluded, {}, SAVED, DEEP, NONE) \
    F(int, proxy, Proxy, -1, NOT_SAVED, PROXY, NONE) \
    F(uint32_t, flags, Flags, 126, SAVED, VALUE, NONE) \
    F(uint32_t, selfMask, SelfMask, 0xffffffffu, SAVED, VALUE, GETSET) \
    F(uint32_t, collMask, CollMask, 0xffffffffu, SAVED, VALUE, GETSET) \
    F(float, invMass, InvMass, 1.0f, SAVED, VALUE, GETSET) \
    F(float, lavaRange, LavaRange, 0.0f, SAVED, VALUE, GETSET) \
  E(PhysBody) \
  C(PlayerInput, QY_METHODS_PlayerInput) \
    F(float, moveX, MoveX, 0.0f, NOT_SAVED, VALUE, GETSET) \
    F(float, moveY, MoveY, 0.0f, NOT_SAVED, VALUE, GETSET) \
    F(float, moveZ, MoveZ, 0.0f, NOT_SAVED, VALUE, GETSET) \
    F(float, yaw, Yaw, 0.0f, NOT_SAVED, VALUE, GETSET) \
    F(float, pitch, Pitch, 0.0f, NOT_SAVED, VALUE, GETSET) \
    F(float, roll, Roll, 0.0f, NOT_SAVED, VALUE, GETSET) \
    F(int, spellSlot, SpellSlot, -1, NOT_SAVED, VALUE, GETSET) \
    F(int, spellSelection, SpellSelection, -1, NOT_SAVED, VALUE, GETSET) \
    F(bool, turbo, Turbo, false, NOT_SAVED, VALUE, GETSET) \
    F(bool, lspell, Lspell, false, NOT_SAVED, VALUE, GETSET) \
    F(bool, rspell, Rspell, false, NOT_SAVED, VALUE, GETSET) \
    F(float, inputScale, InputScale, 1.0f, SAVED, VALUE, NONE) \
  E(PlayerInput) \
  C(RigidCollider, QY_METHODS_RigidCollider) \
    F(BallCollider*, collider, Collider, nullptr, NOT_SAVED, SHARED, NONE) \
    F(int, numBalls, NumBalls, 3, SAVED, VALUE, GETSET) \
  E(RigidCollider) \
  C(RigidModel, QY_METHODS_RigidModel) \
    F(PCloudModel*, model, Model, nullptr, NOT_SAVED, RIGID_MODEL, NONE) \
    F(String, modelName, ModelName, {}, SAVED, DEEP, REF) \
    F(D3dColor, color, Color, 0xffffffffu, SAVED, VALUE, GETSET) \
  E(RigidModel) \
  C(Sensor, QY_METHODS_Sensor) \
    F(IntList, contacts, Contacts, {}, NOT_SAVED, DEEP, NONE) \
    F(int, proxy, Proxy, -1, NOT_SAVED, PROXY, NONE) \
    F(float, radius, Radius, 1.0f, SAVED, VALUE, GETSET) \
    F(bool, is2D, 2D, false, SAVED, VALUE, GETSET) \
  E(Sensor) \
  C(SingleBallCollider, QY_METHODS_SingleBallCollider) \
    F(__m128, ball, Ball, make_vec4(0, 0, 0, 1), SAVED, VALUE, NONE) \
  E(SingleBallCollider) \
  C(SoundSource, QY_METHODS_SoundSource) \
    F(SoundProxy*, proxyData, ProxyData, nullptr, SAVED, SHARED, NONE) \
  E(SoundSource) \
  C(Spell, QY_METHODS_Spell) \
    F(ScriptSlot, inst, Inst, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onPressed, OnPressed, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onReleased, OnReleased, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onUpdate, OnUpdate, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, onIdle, OnIdle, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, sameFunc, SameFunc, {}, SAVED, SCRIPT, NONE) \
    F(GameObjId, owner, Owner, {}, SAVED, VALUE, GETSET) \
    F(int, cooldown, Cooldown, 0, SAVED, VALUE, GETSET) \
    F(float, manaCost, ManaCost, 1.0f, SAVED, VALUE, GETSET) \
    F(int, slot, Slot, 0, SAVED, VALUE, GETSET) \
    F(String, title, Title, {}, SAVED, DEEP, GETSET) \
    F(String, iconName, IconName, {}, SAVED, DEEP, GETSET) \
    F(String, id, Id, {}, SAVED, DEEP, GETSET) \
    F(bool, used, Used, false, SAVED, VALUE, GETSET) \
  E(Spell) \
  C(SpellObjectEffect, QY_NO_METHODS) \
    F(uint32_t, marker, Marker, 0, NOT_SAVED, VALUE, NONE) \
  E(SpellObjectEffect) \
  C(SpinningTrails, QY_METHODS_SpinningTrails) \
    F(__m128, rotation, Rotation, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
    F(__m128, precession, Precession, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
    F(float, spinSpeed, SpinSpeed, 5.0f, SAVED, VALUE, GETSET) \
    F(float, radius, Radius, 1.0f, SAVED, VALUE, GETSET) \
    F(D3dColor, color, Color, 0xffffffffu, SAVED, VALUE, GETSET) \
    F(float, precSpeed, PrecSpeed, 1.0f, SAVED, VALUE, GETSET) \
    F(float, precTime, PrecTime, 0.75f, SAVED, VALUE, GETSET) \
    F(float, phase, Phase, 0.0f, SAVED, VALUE, NONE) \
    F(TrailIds<2>, trails, Trails, {}, NOT_SAVED, VALUE, NONE) \
  E(SpinningTrails) \
  C(SplineModel, QY_METHODS_SplineModel) \
    F(PCloudModel*, model, Model, nullptr, NOT_SAVED, SPLINE_MODEL, NONE) \
    F(String, modelName, ModelName, {}, SAVED, DEEP, REF) \
    F(GameObjId, nextObj, NextObj, {}, SAVED, VALUE, GETSET) \
    F(D3dColor, color0, Color0, 0xffffffffu, SAVED, VALUE, GETSET) \
    F(D3dColor, color1, Color1, 0xffffffffu, SAVED, VALUE, GETSET) \
  E(SplineModel) \
  C(Steering, QY_METHODS_Steering) \
    F(DirMap, targetMap, TargetMap, {}, NOT_SAVED, VALUE, NONE) \
    F(DirMap, obstacleMap, ObstacleMap, {}, NOT_SAVED, VALUE, NONE) \
    F(DirMap, steeringMap, SteeringMap, {}, NOT_SAVED, VALUE, NONE) \
    F(float, slopeRange, SlopeRange, 3.0f, SAVED, VALUE, GETSET) \
    F(float, waterRange, WaterRange, 5.0f, SAVED, VALUE, GETSET) \
    F(float, obstacleRadius, ObstacleRadius, 1.0f, SAVED, VALUE, GETSET) \
    F(float, obstacleBottom, ObstacleBottom, -5.0f, SAVED, VALUE, GETSET) \
    F(float, obstacleTop, ObstacleTop, 5.0f, SAVED, VALUE, GETSET) \
    F(float, noiseSpeed, NoiseSpeed, 0.5f, SAVED, VALUE, GETSET) \
    F(float, dirNoise, DirNoise, 0.0f, SAVED, VALUE, GETSET) \
    F(float, noiseOffset, NoiseOffset, QY_RANDOM_SIGNED * 100.0f, SAVED, VALUE, NONE) \
    F(bool, selfObstacle, SelfObstacle, false, SAVED, VALUE, GETSET) \
  E(Steering) \
  C(StoredMana, QY_METHODS_StoredMana) \
    F(float, amount, Amount, 0.0f, SAVED, VALUE, GET) \
    F(GameObjId, owner, Owner, {}, SAVED, VALUE, GET) \
    F(bool, claimable, Claimable, true, SAVED, VALUE, GETSET) \
  E(StoredMana) \
  C(Transform, QY_METHODS_Transform) \
    F(__m128, pos, Pos, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
    F(__m128, rot, Rot, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
    F(float, scl, Scl, 1.0f, SAVED, VALUE, GETSET) \
  E(Transform) \
  C(TreeFoliage, QY_METHODS_TreeFoliage) \
    F(float, leafLevel, LeafLevel, 1.0f, SAVED, VALUE, NONE) \
    F(float, growth, Growth, 0.5f, SAVED, VALUE, NONE) \
    F(float, waterSuckRange, WaterSuckRange, 6.0f, SAVED, VALUE, GETSET) \
    F(float, waterSuckRate, WaterSuckRate, 5.0f, SAVED, VALUE, GETSET) \
    F(float, waterToGrow, WaterToGrow, 100.0f, SAVED, VALUE, GETSET) \
    F(float, leafGrowSpeed, LeafGrowSpeed, 0.1f, SAVED, VALUE, GETSET) \
    F(float, leafWitherSpeed, LeafWitherSpeed, 0.1f, SAVED, VALUE, GETSET) \
    F(GameObjId, trunk, Trunk, {}, SAVED, VALUE, GETSET) \
  E(TreeFoliage) \
  C(VolcanoSource, QY_NO_METHODS) \
    F(float, radius, Radius, 1.0f, SAVED, VALUE, GETSET) \
    F(float, flow, Flow, 1.0f, SAVED, VALUE, GETSET) \
    F(float, life, Life, -1.0f, SAVED, VALUE, GETSET) \
    F(float, totalLife, TotalLife, 1.0f, SAVED, VALUE, GETSET) \
  E(VolcanoSource) \
  C(WaterSourceEffect, QY_NO_METHODS) \
    F(float, angle, Angle, QY_RANDOM_UNIT, SAVED, VALUE, GETSET) \
  E(WaterSourceEffect) \
  C(Weapon, QY_METHODS_Weapon) \
    F(__m128, localPos, LocalPos, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
    F(__m128, localDir, LocalDir, make_vec4(0, 0, 1, 0), SAVED, VALUE, GETSET) \
    F(__m128, aimPos, AimPos, make_vec4(0, 0, 0, 1), SAVED, VALUE, GETSET) \
    F(float, cooldown, Cooldown, 1.0f, SAVED, VALUE, GETSET) \
    F(float, coneCos, ConeCos, -2.0f, SAVED, VALUE, GET) \
    F(float, range, Range, 512.0f, SAVED, VALUE, GETSET) \
    F(float, cooldownLeft, CooldownLeft, 0.0f, SAVED, VALUE, NONE) \
    F(ScriptSlot, inst, Inst, {}, SAVED, SCRIPT, NONE) \
    F(ScriptSlot, shoot, Shoot, {}, SAVED, SCRIPT, NONE) \
  E(Weapon) \
  C(WorldPortalEffect, QY_METHODS_WorldPortalEffect) \
    F(TrailIds<9>, trails, Trails, {}, NOT_SAVED, VALUE, NONE) \
    F(uint32_t, extra, Extra, 0, NOT_SAVED, VALUE, NONE) \
  E(WorldPortalEffect)
