local function pack(buttons, sx, sy)
  return (buttons * 16 + (sx + 8)) * 16 + (sy + 8)
end

local function held(packed, bit, pow)
  return (packed // 256 // pow[bit + 1]) % 2
end

local function hash(h, v)
  return (h * 16777619 + v + 1) % 4294967296
end

local function step(p, packed, pow)
  local sx = (packed // 16) % 16 - 8
  local sy = packed % 16 - 8
  p.x = p.x + sx * p.speed
  p.y = p.y + sy * p.speed
  if held(packed, 0, pow) == 1 and p.ground then
    p.vy = 12
    p.ground = false
  end
  if held(packed, 1, pow) == 1 then p.shots = p.shots + 1 end
  if held(packed, 2, pow) == 1 then p.speed = 3 else p.speed = 2 end
  if held(packed, 5, pow) == 1 then p.x = p.x - math.fmod(p.x, 8) end
  if not p.ground then
    p.h = p.h + p.vy
    p.vy = p.vy - 1
    if p.h <= 0 then
      p.h = 0
      p.ground = true
    end
  end
  return hash(hash(hash(0, p.x), p.y), p.h * 64 + p.shots)
end

local function run(frames)
  local pow = {1, 2, 4, 8, 16, 32}
  local live = {x = 0, y = 0, h = 0, vy = 0, ground = true, speed = 2, shots = 0}
  local tape = {}
  local last = -1
  local count = 0
  local seed = 99
  local buttons, sx, sy = 0, 0, 0
  local check = 0
  for f = 0, frames - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    if seed % 8 == 0 then buttons = (seed // 1024) % 64 end
    if seed % 5 == 0 then sx = (seed // 32) % 15 - 7 end
    if seed % 7 == 0 then sy = (seed // 128) % 15 - 7 end
    local packed = pack(buttons, sx, sy)
    if packed == last and count < 4095 then
      count = count + 1
    else
      if last >= 0 then tape[#tape + 1] = last * 4096 + count end
      last = packed
      count = 1
    end
    check = hash(check, step(live, packed, pow))
  end
  tape[#tape + 1] = last * 4096 + count
  local ghost = {x = 0, y = 0, h = 0, vy = 0, ground = true, speed = 2, shots = 0}
  local again = 0
  local played = 0
  for _, e in ipairs(tape) do
    local packed = e // 4096
    local n = e % 4096
    for k = 1, n do
      again = hash(again, step(ghost, packed, pow))
      played = played + 1
    end
  end
  if again ~= check or played ~= frames then return -1 end
  return check * 100000 + #tape
end
local t0 = os.clock()
local r = run(50000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
