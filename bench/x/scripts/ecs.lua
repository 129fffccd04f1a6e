local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

-- a store keeps its keys in the order they came, as an x OBJECT does
local function newStore() return {keys = {}, map = {}} end
local function put(s, k, v)
  if s.map[k] == nil then s.keys[#s.keys + 1] = k end
  s.map[k] = v
end
local function remove(s, k)
  s.map[k] = nil
  for i, x in ipairs(s.keys) do
    if x == k then table.remove(s.keys, i); return end
  end
end
local function keys(s)
  local out = {}
  for i, k in ipairs(s.keys) do out[i] = k end
  return out
end

local pos = newStore()
local vel = newStore()
local health = newStore()
local brain = newStore()
local ttl = newStore()
local damage = newStore()
local tower = newStore()
local stores = {pos, vel, health, brain, ttl, damage, tower}
local nextId = 0
local seed = 31337
local kills = 0
local leaks = 0
local shots = 0
local misses = 0

local function roll(n)
  seed = lcg(seed)
  return (seed // 65536) % n
end

local function spawn()
  nextId = nextId + 1
  return "e" .. nextId
end

local function despawn(id)
  for _, s in ipairs(stores) do
    if s.map[id] ~= nil then remove(s, id) end
  end
end

local function spawnMob(wave)
  local id = spawn()
  local x = roll(80) - 40.0
  local y = 40.0
  if roll(2) == 0 then
    y = x
    x = 40.0
  end
  put(pos, id, {x = x, y = y})
  put(vel, id, {dx = 0.0, dy = 0.0})
  put(health, id, {hp = 10 + wave * 2, max = 10 + wave * 2})
  put(brain, id, {speed = 0.3 + roll(5) * 0.05})
end

local function spawnTower(x, y, rate)
  local id = spawn()
  put(pos, id, {x = x, y = y})
  put(tower, id, {rate = rate, wait = 0, range = 14.0})
end

local function steer()
  for _, id in ipairs(keys(brain)) do
    local p = pos.map[id]
    local v = vel.map[id]
    local d = math.sqrt(p.x * p.x + p.y * p.y)
    if d > 0.001 then
      local s = brain.map[id].speed
      v.dx = 0.0 - p.x / d * s
      v.dy = 0.0 - p.y / d * s
    end
  end
end

local function shoot()
  for _, id in ipairs(keys(tower)) do
    repeat
      local t = tower.map[id]
      if t.wait > 0 then
        t.wait = t.wait - 1
        break
      end
      local p = pos.map[id]
      local best = ""
      local bestD = t.range * t.range
      for _, m in ipairs(keys(brain)) do
        local q = pos.map[m]
        local dx = q.x - p.x
        local dy = q.y - p.y
        local d2 = dx * dx + dy * dy
        if d2 < bestD then
          bestD = d2
          best = m
        end
      end
      if best == "" then break end
      local q = pos.map[best]
      local dx = q.x - p.x
      local dy = q.y - p.y
      local d = math.sqrt(dx * dx + dy * dy)
      local a = spawn()
      put(pos, a, {x = p.x, y = p.y})
      put(vel, a, {dx = dx / d * 1.5, dy = dy / d * 1.5})
      put(ttl, a, 14)
      put(damage, a, 3 + roll(4))
      t.wait = t.rate
      shots = shots + 1
    until true
  end
end

local function move()
  for _, id in ipairs(keys(vel)) do
    local p = pos.map[id]
    local v = vel.map[id]
    p.x = p.x + v.dx
    p.y = p.y + v.dy
  end
end

local function hit()
  local gone = {}
  for _, a in ipairs(keys(damage)) do
    local p = pos.map[a]
    for _, m in ipairs(keys(brain)) do
      local q = pos.map[m]
      local dx = q.x - p.x
      local dy = q.y - p.y
      if dx * dx + dy * dy < 2.25 then
        local h = health.map[m]
        h.hp = h.hp - damage.map[a]
        gone[#gone + 1] = a
        break
      end
    end
  end
  for _, a in ipairs(gone) do despawn(a) end
end

local function age()
  local gone = {}
  for _, id in ipairs(keys(ttl)) do
    ttl.map[id] = ttl.map[id] - 1
    if ttl.map[id] <= 0 then gone[#gone + 1] = id end
  end
  misses = misses + #gone
  for _, id in ipairs(gone) do despawn(id) end
end

local function reap()
  local gone = {}
  for _, id in ipairs(keys(health)) do
    if health.map[id].hp <= 0 then
      kills = kills + 1
      gone[#gone + 1] = id
    elseif brain.map[id] ~= nil then
      local p = pos.map[id]
      if p.x * p.x + p.y * p.y < 4.0 then
        leaks = leaks + 1
        gone[#gone + 1] = id
      end
    end
  end
  for _, id in ipairs(gone) do despawn(id) end
end

local t0 = os.clock()
spawnTower(10.0, 10.0, 3)
spawnTower(-10.0, 10.0, 4)
spawnTower(10.0, -10.0, 4)
spawnTower(0.0, 18.0, 2)
spawnTower(18.0, 0.0, 2)
local wave = 0
for tick = 0, 699 do
  if tick % 25 == 0 then
    wave = wave + 1
    for _ = 1, 3 + wave // 2 do spawnMob(wave) end
  end
  steer()
  shoot()
  move()
  hit()
  age()
  reap()
  if tick % 100 == 99 then
    local sx = 0.0
    for _, id in ipairs(brain.keys) do sx = sx + pos.map[id].x end
    print("tick " .. (tick + 1) .. " wave " .. wave .. " mobs " .. #brain.keys .. " arrows " .. #damage.keys .. " entities " .. #pos.keys .. " kills " .. kills .. " leaks " .. leaks .. " x " .. math.floor(sx * 100.0))
  end
end
print("ids " .. nextId .. " shots " .. shots .. " misses " .. misses .. " kills " .. kills .. " leaks " .. leaks)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
