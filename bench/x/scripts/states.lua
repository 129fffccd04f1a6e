local function newUnit(i)
  return {state = "idle", hp = 20 + i % 7, timer = i % 5, x = i * 3, target = (i * 13) % 100}
end

local function step(u, frame)
  if u.state == "idle" then
    u.timer = u.timer - 1
    if u.timer <= 0 then
      u.state = "patrol"
      u.timer = 8
    end
  elseif u.state == "patrol" then
    u.x = u.x + 1
    u.timer = u.timer - 1
    if (u.x + frame) % 11 == 0 then
      u.state = "chase"
    elseif u.timer <= 0 then
      u.state = "idle"
      u.timer = 3
    end
  elseif u.state == "chase" then
    if u.x < u.target then u.x = u.x + 2 else u.x = u.x - 2 end
    if u.x - u.target < 3 and u.target - u.x < 3 then u.state = "attack" end
  elseif u.state == "attack" then
    u.hp = u.hp - 1
    if u.hp <= 0 then
      u.state = "dead"
    elseif frame % 4 == 0 then
      u.state = "flee"
      u.timer = 5
    end
  elseif u.state == "flee" then
    u.x = u.x - 3
    u.timer = u.timer - 1
    if u.timer <= 0 then u.state = "idle" end
  elseif u.state == "dead" then
    u.hp = 20
    u.state = "idle"
    u.timer = 10
    return 1
  end
  return 0
end

local function run(count, frames)
  local units = {}
  for i = 0, count - 1 do units[#units + 1] = newUnit(i) end
  local deaths = 0
  local frame = 0
  while frame < frames do
    for _, u in ipairs(units) do deaths = deaths + step(u, frame) end
    frame = frame + 1
  end
  local sum = 0
  for _, u in ipairs(units) do
    sum = sum + u.x + u.hp
    if u.state == "attack" then sum = sum + 1000 end
  end
  return deaths * 100000 + sum
end
local t0 = os.clock()
local r = run(200, 2800)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
