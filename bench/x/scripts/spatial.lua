local CELL = 10

local function run(count, frames)
  local xs, ys = {}, {}
  for i = 0, count - 1 do
    xs[i + 1] = (i * 37) % 200
    ys[i + 1] = (i * 91) % 200
  end
  local near = 0
  local frame = 0
  while frame < frames do
    local grid = {}
    local cells = 0
    for id = 0, count - 1 do
      xs[id + 1] = (xs[id + 1] + id % 5 + 1) % 200
      ys[id + 1] = (ys[id + 1] + id % 3 + 1) % 200
      local key = xs[id + 1] // CELL .. ":" .. ys[id + 1] // CELL
      local bucket = grid[key]
      if bucket == nil then grid[key] = {id}; cells = cells + 1 else bucket[#bucket + 1] = id end
    end
    for id = 0, count - 1 do
      local cx = xs[id + 1] // CELL
      local cy = ys[id + 1] // CELL
      local dy = -1
      while dy <= 1 do
        local bucket = grid[cx .. ":" .. (cy + dy)]
        if bucket ~= nil then near = near + #bucket end
        dy = dy + 1
      end
    end
    near = near + cells
    frame = frame + 1
  end
  return near
end
local t0 = os.clock()
local r = run(400, 450)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
