local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local width = 400.0
local height = 300.0
local cell = 20.0

local function cellKey(cx, cy) return cx .. ":" .. cy end

local function collide(a, b)
  local dx = b.x - a.x
  local dy = b.y - a.y
  local r = a.r + b.r
  local d2 = dx * dx + dy * dy
  if d2 >= r * r or d2 < 0.000001 then return 0 end
  local d = math.sqrt(d2)
  local nx = dx / d
  local ny = dy / d
  local push = (r - d) * 0.5
  a.x = a.x - nx * push
  a.y = a.y - ny * push
  b.x = b.x + nx * push
  b.y = b.y + ny * push
  local rel = (b.vx - a.vx) * nx + (b.vy - a.vy) * ny
  if rel > 0.0 then return 1 end
  local j = -1.8 * rel / (1.0 / a.m + 1.0 / b.m)
  a.vx = a.vx - j * nx / a.m
  a.vy = a.vy - j * ny / a.m
  b.vx = b.vx + j * nx / b.m
  b.vy = b.vy + j * ny / b.m
  return 2
end

local function integrate(b, dt)
  b.vy = b.vy + 300.0 * dt
  b.vx = b.vx * 0.999
  b.x = b.x + b.vx * dt
  b.y = b.y + b.vy * dt
  if b.x < b.r then
    b.x = b.r
    b.vx = 0.0 - b.vx * 0.8
  elseif b.x > width - b.r then
    b.x = width - b.r
    b.vx = 0.0 - b.vx * 0.8
  end
  if b.y > height - b.r then
    b.y = height - b.r
    b.vy = 0.0 - b.vy * 0.6
    b.vx = b.vx * 0.95
  elseif b.y < b.r then
    b.y = b.r
    b.vy = 0.0 - b.vy
  end
end

local function run(count, steps)
  local balls = {}
  local seed = 99
  for i = 0, count - 1 do
    seed = lcg(seed)
    local x = 20.0 + (seed // 65536) % 360
    seed = lcg(seed)
    local y = 10.0 + (seed // 65536) % 150
    seed = lcg(seed)
    local r = 4.0 + (seed // 65536) % 6
    seed = lcg(seed)
    local vx = ((seed // 65536) % 200 - 100) * 1.0
    balls[#balls + 1] = {id = i, x = x, y = y, vx = vx, vy = 0.0, r = r, m = r * r, hits = 0}
  end
  local dt = 1.0 / 60.0
  local contacts = 0
  local impulses = 0
  local grid
  for s = 0, steps - 1 do
    for _, b in ipairs(balls) do integrate(b, dt) end
    grid = {}
    local buckets = 0
    for _, b in ipairs(balls) do
      local key = cellKey(math.floor(b.x / cell), math.floor(b.y / cell))
      local list = grid[key]
      if list then list[#list + 1] = b else
        grid[key] = {b}
        buckets = buckets + 1
      end
    end
    for _, b in ipairs(balls) do
      local cx = math.floor(b.x / cell)
      local cy = math.floor(b.y / cell)
      local ox = -1
      while ox <= 1 do
        local oy = -1
        while oy <= 1 do
          local key = cellKey(cx + ox, cy + oy)
          local list = grid[key]
          if list then
            for _, o in ipairs(list) do
              if o.id > b.id then
                local c = collide(b, o)
                if c > 0 then
                  contacts = contacts + 1
                  b.hits = b.hits + 1
                  o.hits = o.hits + 1
                end
                if c == 2 then impulses = impulses + 1 end
              end
            end
          end
          oy = oy + 1
        end
        ox = ox + 1
      end
    end
    if s % 30 == 29 then
      local energy = 0.0
      local low = 0.0
      for _, b in ipairs(balls) do
        energy = energy + 0.5 * b.m * (b.vx * b.vx + b.vy * b.vy)
        low = math.max(low, b.y)
      end
      print("step " .. (s + 1) .. ": contacts " .. contacts .. " impulses " .. impulses .. " energy " .. math.floor(energy / 1000.0) .. " buckets " .. buckets .. " lowest " .. math.floor(low))
    end
  end
  local sum = 0
  for _, b in ipairs(balls) do sum = (sum * 7 + math.floor(b.x) * 3 + math.floor(b.y) + b.hits) % 1000000007 end
  return sum
end

local t0 = os.clock()
local r = run(100, 150)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
