local function hash(x, y, seed)
  local h = (x * 374761393 + y * 668265263 + seed * 144665) % 2147483648
  h = (h * 1274126177 + 12345) % 2147483648
  return (h // 65536) / 32768.0
end

local function noise(x, y, seed)
  local ix = math.floor(x)
  local iy = math.floor(y)
  local fx = x - ix
  local fy = y - iy
  local u = fx * fx * (3.0 - 2.0 * fx)
  local v = fy * fy * (3.0 - 2.0 * fy)
  local a = hash(ix, iy, seed)
  local b = hash(ix + 1, iy, seed)
  local c = hash(ix, iy + 1, seed)
  local d = hash(ix + 1, iy + 1, seed)
  local top = a + (b - a) * u
  local bottom = c + (d - c) * u
  return top + (bottom - top) * v
end

local function fbm(x, y, seed, octaves)
  local sum = 0.0
  local amp = 0.5
  local freq = 1.0
  for o = 0, octaves - 1 do
    sum = sum + amp * noise(x * freq, y * freq, seed + o)
    amp = amp * 0.5
    freq = freq * 2.0
  end
  return sum
end

local function run(steps)
  local biomes = {
    {name = "sea", height = 0.3, wet = 2.0},
    {name = "beach", height = 0.34, wet = 2.0},
    {name = "desert", height = 0.55, wet = 0.3},
    {name = "grass", height = 0.55, wet = 0.5},
    {name = "forest", height = 0.62, wet = 2.0},
    {name = "hills", height = 0.7, wet = 2.0},
    {name = "snow", height = 2.0, wet = 2.0},
  }
  local counts = {}
  for _, b in ipairs(biomes) do counts[b.name] = 0 end
  local made = {}
  local cx, cy = 400, 400
  local seed = 17
  local chunks = 0
  for s = 0, steps - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local turn = (seed // 65536) % 4
    if turn == 0 then cx = cx + 1 elseif turn == 1 then cy = cy + 1 elseif turn == 2 then cx = cx - 1 else cy = cy - 1 end
    for dy = 0, 2 do
      for dx = 0, 2 do
        local kx = cx + dx - 1
        local ky = cy + dy - 1
        local key = kx .. "," .. ky
        if made[key] == nil then
          made[key] = true
          chunks = chunks + 1
          for ty = 0, 7 do
            for tx = 0, 7 do
              local wx = (kx * 8 + tx) * 0.09
              local wy = (ky * 8 + ty) * 0.09
              local h = fbm(wx, wy, 1, 3)
              local m = fbm(wx + 31.5, wy + 7.25, 9, 2)
              for _, b in ipairs(biomes) do
                if h < b.height and m < b.wet then
                  counts[b.name] = counts[b.name] + 1
                  break
                end
              end
            end
          end
        end
      end
    end
  end
  local sum = chunks
  for _, b in ipairs(biomes) do sum = sum * 3 + counts[b.name] end
  return sum
end
local t0 = os.clock()
local r = run(550)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
