local tbl = {
  fire = {cloth = 1.5, leather = 1.25, plate = 0.75, scale = 0.5},
  ice = {cloth = 1.25, leather = 1.0, plate = 1.0, scale = 1.5},
  pierce = {cloth = 1.0, leather = 1.25, plate = 0.5, scale = 1.0},
  blunt = {cloth = 0.75, leather = 1.0, plate = 1.5, scale = 1.25}
}
local types = {"fire", "ice", "pierce", "blunt"}
local armours = {"cloth", "leather", "plate", "scale"}

local function damage(power, kind, target, crit)
  local row = tbl[kind]
  local mult = row[target.armour]
  local resist = target.resist[kind]
  local raw = power * mult * (1.0 - resist) - target.defence
  if crit then raw = raw * 2.0 end
  if raw < 1.0 then return 1 end
  return math.tointeger(raw // 1)
end

local function run(attacks)
  local targets = {}
  for i = 0, 15 do
    targets[#targets + 1] = {armour = armours[i % 4 + 1], defence = i % 6, hp = 500,
                             resist = {fire = (i % 3) * 0.1, ice = (i % 4) * 0.05, pierce = 0.0, blunt = (i % 2) * 0.2}}
  end
  local total = 0
  local kills = 0
  local seed = 11
  local a = 0
  while a < attacks do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local target = targets[seed % 16 + 1]
    local dmg = damage(10 + (seed // 16) % 30, types[(seed // 512) % 4 + 1], target, (seed // 4096) % 10 == 0)
    total = total + dmg
    target.hp = target.hp - dmg
    if target.hp <= 0 then
      kills = kills + 1
      target.hp = 500
    end
    a = a + 1
  end
  return total + kills
end
local t0 = os.clock()
local r = run(300000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
