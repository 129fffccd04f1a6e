local function run(units, rounds)
  local byName = {}
  local count = 0
  local made = 0
  while made < units do
    byName["unit" .. made] = {hp = 3 + made % 5, x = made % 17, team = made % 3}
    count = count + 1
    made = made + 1
  end
  local total = 0
  local r = 0
  while r < rounds do
    local key = "unit" .. (r * 7919) % (made + 50)
    local u = byName[key]
    if u ~= nil then
      u.hp = u.hp - 1
      total = total + u.x + u.team
      if u.hp <= 0 then
        byName[key] = nil
        byName["unit" .. made] = {hp = 3 + made % 5, x = made % 17, team = made % 3}
        made = made + 1
      end
    end
    if r % 5000 == 4999 then
      local alive = 0
      for name, v in pairs(byName) do
        if v.team == 1 then v.hp = v.hp + 1 end
        alive = alive + v.hp
      end
      total = total + alive
    end
    r = r + 1
  end
  return total + count + made
end
local t0 = os.clock()
local r = run(2000, 360000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
