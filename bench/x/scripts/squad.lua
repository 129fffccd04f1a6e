local Unit = {}
Unit.__index = Unit

local function falloff(d, r, top)
  if d <= r then return top end
  return top * r // d
end

local function hurt(hp, most)
  return (most - hp) * 100 // most
end

function Unit.new(x, y, side)
  return setmetatable({x = x, y = y, hp = 100, range = 3 + side, power = 4 + (x + y) % 5, kills = 0}, Unit)
end

function Unit:appeal(e, d)
  return falloff(d, self.range * self.range, 200) + hurt(e.hp, 100) * self.power // 4
end

local function dist2(ax, ay, bx, by)
  local dx = ax - bx
  local dy = ay - by
  return dx * dx + dy * dy
end

local function toward(from, to, speed)
  if to - from > speed then return from + speed end
  if from - to > speed then return from - speed end
  return to
end

local function think(mine, foes)
  local shots = 0
  for _, u in ipairs(mine) do
    local best = nil
    local top = 0 - 1
    local near = 0
    for _, e in ipairs(foes) do
      local d = dist2(u.x, u.y, e.x, e.y)
      local s = u:appeal(e, d)
      if s > top then
        top = s
        best = e
        near = d
      end
    end
    if near <= u.range * u.range then
      best.hp = best.hp - u.power
      shots = shots + 1
      if best.hp <= 0 then
        best.hp = 100
        best.x = (best.x + 17) % 40
        best.y = (best.y + 23) % 40
        u.kills = u.kills + 1
      end
    else
      u.x = toward(u.x, best.x, 1)
      u.y = toward(u.y, best.y, 1)
    end
  end
  return shots
end

local function run(ticks)
  local reds = {}
  local blues = {}
  for i = 0, 11 do
    reds[#reds + 1] = Unit.new((i * 7) % 40, (i * 11) % 40, 0)
    blues[#blues + 1] = Unit.new((i * 13 + 5) % 40, (i * 3 + 20) % 40, 1)
  end
  local shots = 0
  local t = 0
  while t < ticks do
    shots = shots + think(reds, blues) + think(blues, reds)
    t = t + 1
  end
  local sum = 0
  for _, u in ipairs(reds) do sum = sum + u.x * 3 + u.y * 5 + u.hp + u.kills * 7 end
  for _, u in ipairs(blues) do sum = sum + u.x * 11 + u.y * 13 + u.hp * 2 + u.kills * 17 end
  return sum * 1000 + shots
end

local t0 = os.clock()
local r = run(1200)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
