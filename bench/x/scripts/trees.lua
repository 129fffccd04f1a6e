local Tree = {}
Tree.__index = Tree
function Tree.new(left, right)
  return setmetatable({left = left, right = right}, Tree)
end
function Tree:check()
  if self.left == nil then return 1 end
  return 1 + self.left:check() + self.right:check()
end

local function make(depth)
  if depth == 0 then return Tree.new(nil, nil) end
  return Tree.new(make(depth - 1), make(depth - 1))
end

local function run(low, high)
  local kept = make(high)
  local total = 0
  local depth = low
  while depth <= high do
    local rounds = 2
    local k = depth
    while k < high do
      rounds = rounds * 2
      k = k + 1
    end
    local i = 0
    while i < rounds do
      total = total + make(depth):check()
      i = i + 1
    end
    depth = depth + 2
  end
  return total + kept:check()
end
local t0 = os.clock()
local r = run(4, 14)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
