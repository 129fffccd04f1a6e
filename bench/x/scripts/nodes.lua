local Node = {}
Node.__index = Node
function Node.new(value, left, right)
  return setmetatable({value = value, left = left, right = right}, Node)
end
function Node:height()
  if self.left == nil then return 1 end
  local l = self.left:height()
  local r = self.right:height()
  if l > r then return l + 1 end
  return r + 1
end

local function build(depth, value)
  if depth == 0 then return Node.new(value, nil, nil) end
  return Node.new(value, build(depth - 1, value * 2 % 1000), build(depth - 1, (value * 2 + 1) % 1000))
end

local function sum(n)
  if n == nil then return 0 end
  return n.value + sum(n.left) + sum(n.right)
end

local function run(low, high)
  local total = 0
  local depth = low
  while depth <= high do
    local rounds = 4
    local k = depth
    while k < high do
      rounds = rounds * 2
      k = k + 1
    end
    local i = 0
    while i < rounds do
      local t = build(depth, i % 7 + 1)
      total = total + sum(t) + t:height()
      i = i + 1
    end
    depth = depth + 1
  end
  return total
end
local t0 = os.clock()
local r = run(4, 12)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
