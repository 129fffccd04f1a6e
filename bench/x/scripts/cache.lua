local function load(path)
  return utf8.len(path) * 31 + 7
end

local function run(lookups, size)
  local cache = {}
  local used = {}
  local count = 0
  local hits, misses, sum = 0, 0, 0
  local seed = 5
  local n = 0
  while n < lookups do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local id = (seed // 8) % 40
    if seed % 4 == 0 then id = 40 + (seed // 8) % 200 end
    local path = "textures/tile_" .. id .. ".png"
    local hit = cache[path]
    if hit ~= nil then
      hits = hits + 1
      sum = sum + hit
    else
      misses = misses + 1
      if count >= size then
        local oldest = ""
        local stamp = n + 1
        for k, v in pairs(used) do
          if v < stamp then
            stamp = v
            oldest = k
          end
        end
        cache[oldest] = nil
        used[oldest] = nil
        count = count - 1
      end
      hit = load(path)
      cache[path] = hit
      count = count + 1
      sum = sum + hit
    end
    used[path] = n
    n = n + 1
  end
  return hits * 1000000 + misses + sum % 1000
end
local t0 = os.clock()
local r = run(60000, 48)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
