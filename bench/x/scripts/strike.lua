local function falloff(dist, range)
  local t = math.min(math.max(dist / range, 0.0), 1.0)
  return 1.0 - t * t * (3.0 - 2.0 * t)
end

local function mitigate(dmg, armour, pierce)
  local eff = math.max(armour - pierce, 0.0)
  return dmg * 100.0 / (100.0 + eff)
end

local function run(units, rounds)
  local xs = {}
  local ys = {}
  local armour = {}
  for i = 0, units - 1 do
    xs[#xs + 1] = (i * 37 % 100) * 1.0
    ys[#ys + 1] = (i * 53 % 100) * 1.0
    armour[#armour + 1] = 10.0 + (i % 9) * 7.5
  end
  local total = 0
  local crits = 0
  local seed = 17
  for r = 0, rounds - 1 do
    for i = 1, units do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local j = (seed // 256) % units + 1
      local dx = xs[i] - xs[j]
      local dy = ys[i] - ys[j]
      local dist = math.sqrt(dx * dx + dy * dy)
      local base = 20.0 + (1.05 ^ ((r % 20) * 1.0)) * 4.0
      local roll = (seed % 1000) / 1000.0
      local dmg = base * falloff(dist, 80.0)
      if roll < 0.15 then
        dmg = dmg * 1.75
        crits = crits + 1
      end
      dmg = mitigate(dmg, armour[j], 5.0 + math.abs(dx) * 0.1)
      local angle = math.atan(dy, dx + 0.001)
      dmg = dmg * (0.9 + 0.1 * math.cos(angle))
      total = total + math.floor(dmg + 0.5)
    end
  end
  return total * 10 + crits
end
local t0 = os.clock()
local r = run(200, 600)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
