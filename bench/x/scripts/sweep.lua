local Box = {}
Box.__index = Box

function Box.new(i)
  return setmetatable({x = ((i * 37) % 500) + 0.0, y = ((i * 91) % 300) + 0.0, w = (4 + i % 9) + 0.0,
                       h = (3 + i % 7) + 0.0, vx = (i % 11 - 5) * 0.7, vy = (i % 13 - 6) * 0.5, hits = 0}, Box)
end

function Box:move(width, height)
  self.x = self.x + self.vx
  self.y = self.y + self.vy
  if self.x < 0.0 or self.x + self.w > width then self.vx = 0.0 - self.vx end
  if self.y < 0.0 or self.y + self.h > height then self.vy = 0.0 - self.vy end
end

local function sort_by_left(boxes)
  local n = #boxes
  for i = 2, n do
    local b = boxes[i]
    local j = i - 1
    while j >= 1 and boxes[j].x > b.x do
      boxes[j + 1] = boxes[j]
      j = j - 1
    end
    boxes[j + 1] = b
  end
end

local function sweep(boxes)
  local open = {}
  local pairs = 0
  for _, b in ipairs(boxes) do
    local still = {}
    for _, o in ipairs(open) do
      if o.x + o.w >= b.x then
        still[#still + 1] = o
        if o.y < b.y + b.h and b.y < o.y + o.h then
          pairs = pairs + 1
          o.hits = o.hits + 1
          b.hits = b.hits + 1
          if o.vx > b.vx then
            local t = o.vx
            o.vx = b.vx
            b.vx = t
          end
        end
      end
    end
    still[#still + 1] = b
    open = still
  end
  return pairs
end

local function trunc(v)
  if v >= 0 then return math.floor(v) else return math.ceil(v) end
end

local function run(count, frames)
  local boxes = {}
  for i = 0, count - 1 do boxes[#boxes + 1] = Box.new(i) end
  local pairs = 0
  for f = 1, frames do
    for _, b in ipairs(boxes) do b:move(500.0, 300.0) end
    sort_by_left(boxes)
    pairs = pairs + sweep(boxes)
  end
  local sum = pairs
  for _, b in ipairs(boxes) do sum = sum + b.hits + trunc(b.x) + trunc(b.y) * 3 end
  return sum
end
local t0 = os.clock()
local r = run(300, 200)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
