local function emit(count)
  local ps = {}
  local i = 0
  while i < count do
    ps[#ps + 1] = {x = 50.0, y = 10.0, vx = (i % 21 - 10) * 0.35, vy = (i % 13) * 0.5}
    i = i + 1
  end
  return ps
end

local function run(count, frames)
  local ps = emit(count)
  local dt = 0.05
  local respawns = 0
  local frame = 0
  while frame < frames do
    for _, p in ipairs(ps) do
      p.vy = p.vy - 9.8 * dt
      p.x = p.x + p.vx * dt
      p.y = p.y + p.vy * dt
      if p.y < 0.0 then
        p.y = -p.y
        p.vy = -p.vy * 0.7
        p.vx = p.vx * 0.9
      end
      if p.x < 0.0 or p.x > 100.0 then p.vx = -p.vx end
      if p.vy * p.vy + p.vx * p.vx < 0.01 and p.y < 0.5 then
        p.x = 50.0
        p.y = 10.0
        p.vy = 4.0
        respawns = respawns + 1
      end
    end
    frame = frame + 1
  end
  local sx, sy = 0.0, 0.0
  for _, p in ipairs(ps) do
    sx = sx + p.x
    sy = sy + p.y
  end
  return math.tointeger(sx * 1000.0 // 1) + math.tointeger(sy * 1000.0 // 1) + respawns
end
local t0 = os.clock()
local r = run(1000, 500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
