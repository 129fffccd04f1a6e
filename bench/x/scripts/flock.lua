local function vec(x, y, z) return {x = x, y = y, z = z} end
local function add(a, b) return vec(a.x + b.x, a.y + b.y, a.z + b.z) end
local function sub(a, b) return vec(a.x - b.x, a.y - b.y, a.z - b.z) end
local function mul(a, s) return vec(a.x * s, a.y * s, a.z * s) end
local function div(a, s) return vec(a.x / s, a.y / s, a.z / s) end
local function len(a) return math.sqrt(a.x * a.x + a.y * a.y + a.z * a.z) end
local function dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
local function dist(a, b)
  local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
  return math.sqrt(dx * dx + dy * dy + dz * dz)
end
local function normalize(a)
  local sq = a.x * a.x + a.y * a.y + a.z * a.z
  if sq > 0 then
    local l = math.sqrt(sq)
    return vec(a.x / l, a.y / l, a.z / l)
  end
  return a
end

local function new_bird(i)
  return {pos = vec(((i * 37) % 200) + 0.0, ((i * 53) % 200) + 0.0, 0.0),
          vel = vec((i % 7 - 3) + 0.0, (i % 5 - 2) + 0.0, 0.0)}
end

local function steer(b, flock, sight, near)
  local away = vec(0.0, 0.0, 0.0)
  local heading = vec(0.0, 0.0, 0.0)
  local middle = vec(0.0, 0.0, 0.0)
  local seen = 0
  for _, o in ipairs(flock) do
    if o ~= b then
      local d = dist(b.pos, o.pos)
      if d < sight then
        heading = add(heading, o.vel)
        middle = add(middle, o.pos)
        seen = seen + 1
        if d < near and d > 0 then away = add(away, div(sub(b.pos, o.pos), d)) end
      end
    end
  end
  if seen > 0 then
    local turn = sub(div(heading, seen), b.vel)
    local pull = sub(div(middle, seen), b.pos)
    b.vel = add(add(add(b.vel, mul(turn, 0.05)), mul(pull, 0.01)), mul(away, 0.5))
  end
  local speed = len(b.vel)
  if speed > 4.0 then b.vel = mul(normalize(b.vel), 4.0) end
end

local function move(b, size)
  local p = add(b.pos, b.vel)
  local x = p.x
  local y = p.y
  if x < 0 then x = x + size end
  if x >= size then x = x - size end
  if y < 0 then y = y + size end
  if y >= size then y = y - size end
  b.pos = vec(x, y, 0.0)
end

local function trunc(v)
  if v >= 0 then return math.floor(v) else return math.ceil(v) end
end

local function run(count, frames)
  local flock = {}
  for i = 0, count - 1 do flock[#flock + 1] = new_bird(i) end
  for f = 1, frames do
    for _, b in ipairs(flock) do steer(b, flock, 30.0, 8.0) end
    for _, b in ipairs(flock) do move(b, 200.0) end
  end
  local sum = vec(0.0, 0.0, 0.0)
  local spread = 0.0
  for _, b in ipairs(flock) do
    sum = add(sum, b.pos)
    spread = spread + dot(b.vel, b.vel)
  end
  return trunc(sum.x * 100) * 1000000 + math.fmod(trunc(sum.y * 100), 1000000) + trunc(spread)
end
local t0 = os.clock()
local r = run(100, 30)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
