local function key(x, y) return x .. "," .. y end

local function spawn(taken, seed, size)
  local s = seed
  while true do
    s = (s * 1103515245 + 12345) % 2147483648
    local x = (s // 65536) % size
    local y = (s // 256) % size
    if not taken[key(x, y)] then return {x = x, y = y, seed = s} end
  end
end

local function run(count, ticks)
  local size = 32
  local dx = {1, 0, -1, 0}
  local dy = {0, 1, 0, -1}
  local taken = {}
  local snakes = {}
  for i = 0, count - 1 do
    local body = {}
    for k = 0, 2 do
      body[#body + 1] = {x = k + i * 5, y = i * 7 % size}
      taken[key(k + i * 5, i * 7 % size)] = true
    end
    snakes[#snakes + 1] = {body = body, dir = 0, eaten = 0, deaths = 0}
  end
  local food = spawn(taken, 99, size)
  local eaten = 0
  for t = 1, ticks do
    for _, s in ipairs(snakes) do
      local body = s.body
      local head = body[#body]
      local want = s.dir
      if food.x > head.x then want = 0 elseif food.x < head.x then want = 2 elseif food.y > head.y then want = 1 else want = 3 end
      if (want + 2) % 4 == s.dir then want = s.dir end
      local tries = 0
      while tries < 4 do
        local nx = (head.x + dx[want + 1] + size) % size
        local ny = (head.y + dy[want + 1] + size) % size
        if not taken[key(nx, ny)] then tries = 4 else
          want = (want + 1) % 4
          tries = tries + 1
        end
      end
      s.dir = want
      local nx = (head.x + dx[want + 1] + size) % size
      local ny = (head.y + dy[want + 1] + size) % size
      local k = key(nx, ny)
      if taken[k] then
        s.deaths = s.deaths + 1
        for _, c in ipairs(body) do taken[key(c.x, c.y)] = nil end
        local tail = body[1]
        local fresh = {{x = tail.x, y = tail.y}}
        taken[key(tail.x, tail.y)] = true
        s.body = fresh
      else
        body[#body + 1] = {x = nx, y = ny}
        taken[k] = true
        if nx == food.x and ny == food.y then
          s.eaten = s.eaten + 1
          eaten = eaten + 1
          food = spawn(taken, food.seed, size)
        else
          local tail = table.remove(body, 1)
          taken[key(tail.x, tail.y)] = nil
        end
      end
    end
  end
  local sum = 0
  for _, s in ipairs(snakes) do sum = sum + s.eaten * 100 + s.deaths * 10000 + #s.body end
  local cells = 0
  for _ in pairs(taken) do cells = cells + 1 end
  return sum * 1000 + eaten + cells * 1000000000
end
local t0 = os.clock()
local r = run(8, 6000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
