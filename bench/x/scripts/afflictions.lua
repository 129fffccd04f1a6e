local function run(count, ticks)
  local elements = {"fire", "poison", "bleed", "frost"}
  local casters = {}
  for i = 0, 5 do casters[#casters + 1] = {name = "caster" .. i, power = 3 + i * 2, dealt = 0, kills = 0} end
  local units = {}
  for i = 0, count - 1 do
    units[#units + 1] = {name = "unit" .. i,
                         stats = {hp = 300, max = 300, armor = i % 4, alive = true},
                         resist = {fire = (i * 7) % 40, poison = (i * 11) % 50, bleed = (i * 3) % 30, frost = (i * 5) % 45},
                         effects = {}}
  end
  local seed = 3
  local falls = 0
  for t = 0, ticks - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local target = units[(seed // 256) % count + 1]
    if #target.effects < 6 then
      local src = casters[(seed // 65536) % 6 + 1]
      local fx = target.effects
      fx[#fx + 1] = {kind = elements[(seed // 16) % 4 + 1], dmg = src.power, left = 3 + seed % 5,
                     every = 1 + (seed // 8) % 3, tick = 0, src = src}
    end
    for _, u in ipairs(units) do
      local st = u.stats
      local fx = u.effects
      local k = #fx
      while k >= 1 do
        local e = fx[k]
        e.tick = e.tick + 1
        if e.tick % e.every == 0 then
          local dmg = e.dmg * (100 - u.resist[e.kind]) // 100 - st.armor
          if dmg < 1 then dmg = 1 end
          st.hp = st.hp - dmg
          e.src.dealt = e.src.dealt + dmg
          e.left = e.left - 1
          if st.hp <= 0 and st.alive then
            st.alive = false
            e.src.kills = e.src.kills + 1
            falls = falls + 1
          end
        end
        if e.left <= 0 then table.remove(fx, k) end
        k = k - 1
      end
      if not st.alive then
        st.hp = st.max
        st.alive = true
        for j = #fx, 1, -1 do fx[j] = nil end
      end
    end
  end
  local sum = 0
  for _, c in ipairs(casters) do sum = sum + c.dealt + c.kills * 1000 end
  for _, u in ipairs(units) do sum = sum + u.stats.hp + #u.effects end
  return sum * 1000 + falls % 1000
end
local t0 = os.clock()
local r = run(120, 3500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
