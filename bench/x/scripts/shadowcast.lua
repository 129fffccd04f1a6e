local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local width = 72
local height = 48
local tiles = {}
local lit = {}
local explored = {}
local stamp = 0
local litCount = 0
local octants = {{1, 0, 0, 1}, {0, 1, 1, 0}, {0, -1, 1, 0}, {-1, 0, 0, 1}, {-1, 0, 0, -1}, {0, -1, -1, 0}, {0, 1, -1, 0}, {1, 0, 0, -1}}

local function blocks(x, y)
  if x < 0 or y < 0 or x >= width or y >= height then return true end
  return tiles[y * width + x + 1] == 1
end

local function light(x, y)
  if x < 0 or y < 0 or x >= width or y >= height then return end
  local i = y * width + x + 1
  if lit[i] ~= stamp then
    lit[i] = stamp
    litCount = litCount + 1
    explored[i] = true
  end
end

local function cast(cx, cy, row, start, finish, radius, xx, xy, yx, yy)
  if start < finish then return end
  local r2 = radius * radius
  local newStart = 0.0
  local j = row
  while j <= radius do
    local dx = -j - 1
    local dy = -j
    local blocked = false
    while dx <= 0 do
      repeat
        dx = dx + 1
        local mx = cx + dx * xx + dy * xy
        local my = cy + dx * yx + dy * yy
        local left = (dx - 0.5) / (dy + 0.5)
        local right = (dx + 0.5) / (dy - 0.5)
        if start < right then break end
        if finish > left then dx = 1; break end
        if dx * dx + dy * dy < r2 then light(mx, my) end
        if blocked then
          if blocks(mx, my) then
            newStart = right
            break
          end
          blocked = false
          start = newStart
        elseif blocks(mx, my) and j < radius then
          blocked = true
          cast(cx, cy, j + 1, start, left, radius, xx, xy, yx, yy)
          newStart = right
        end
      until true
    end
    if blocked then return end
    j = j + 1
  end
end

local function fov(x, y, radius)
  stamp = stamp + 1
  litCount = 0
  light(x, y)
  for _, o in ipairs(octants) do cast(x, y, 1, 1.0, 0.0, radius, o[1], o[2], o[3], o[4]) end
  return litCount
end

local function sees(x, y) return lit[y * width + x + 1] == stamp end

local t0 = os.clock()
local seed = 2024
for i = 0, width * height - 1 do
  seed = lcg(seed)
  local x = i % width
  local y = i // width
  if x == 0 or y == 0 or x == width - 1 or y == height - 1 or (seed // 65536) % 100 < 22 then tiles[#tiles + 1] = 1 else tiles[#tiles + 1] = 0 end
  lit[#lit + 1] = 0
  explored[#explored + 1] = false
end

local hero = {x = width // 2, y = height // 2}
tiles[hero.y * width + hero.x + 1] = 0
local monsters = {}
while #monsters < 14 do
  seed = lcg(seed)
  local mx = 1 + (seed // 65536) % (width - 2)
  seed = lcg(seed)
  local my = 1 + (seed // 65536) % (height - 2)
  if tiles[my * width + mx + 1] == 0 then monsters[#monsters + 1] = {x = mx, y = my, name = "rat" .. #monsters, spotted = 0} end
end

local steps = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}
local totalLit = 0
local sightings = 0
for turn = 0, 499 do
  seed = lcg(seed)
  local step = steps[(seed // 65536) % 8 + 1]
  local nx = hero.x + step[1]
  local ny = hero.y + step[2]
  if not blocks(nx, ny) then
    hero.x = nx
    hero.y = ny
  end
  local seen = fov(hero.x, hero.y, 9)
  totalLit = totalLit + seen
  local inView = 0
  for _, m in ipairs(monsters) do
    if sees(m.x, m.y) then inView = inView + 1 end
  end
  for _, m in ipairs(monsters) do
    repeat
    if math.abs(m.x - hero.x) > 10 or math.abs(m.y - hero.y) > 10 then break end
    fov(m.x, m.y, 8)
    if sees(hero.x, hero.y) then
      m.spotted = m.spotted + 1
      sightings = sightings + 1
      local sx = 0
      local sy = 0
      if hero.x > m.x then sx = 1 elseif hero.x < m.x then sx = -1 end
      if hero.y > m.y then sy = 1 elseif hero.y < m.y then sy = -1 end
      if not blocks(m.x + sx, m.y + sy) and (m.x + sx ~= hero.x or m.y + sy ~= hero.y) then
        m.x = m.x + sx
        m.y = m.y + sy
      end
    end
    until true
  end
  if turn % 100 == 99 then
    local known = 0
    for _, e in ipairs(explored) do
      if e then known = known + 1 end
    end
    print("turn " .. (turn + 1) .. " hero " .. hero.x .. "," .. hero.y .. " lit " .. seen .. " explored " .. known .. " monsters in view " .. inView)
  end
end
local report = ""
for _, m in ipairs(monsters) do
  if m.spotted > 0 then report = report .. " " .. m.name .. ":" .. m.spotted end
end
print("total lit " .. totalLit .. " sightings " .. sightings .. report)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
