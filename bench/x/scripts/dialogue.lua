local function tree(count)
  local nodes = {}
  for i = 0, count - 1 do
    local nxt = {"node_" .. (i * 3 + 1) % count, "node_" .. (i * 7 + 2) % count}
    if i % 4 == 0 then nxt[#nxt + 1] = "end" end
    nodes["node_" .. i] = {text = "Line number " .. i .. " of the tale", speaker = "npc" .. i % 5, next = nxt}
  end
  nodes["end"] = {text = "Farewell", speaker = "npc0", next = {}}
  return nodes
end

local heardCount = 0

local function talk(nodes, heard, seed)
  local at = "node_" .. seed % 50
  local words = 0
  local turns = 0
  while at ~= "end" and turns < 40 do
    local node = nodes[at]
    if heard[at] ~= nil then heard[at] = heard[at] + 1 else heard[at] = 1; heardCount = heardCount + 1 end
    words = words + utf8.len(node.text) + utf8.len(node.speaker)
    local choices = node.next
    at = choices[(seed + turns) % #choices + 1]
    turns = turns + 1
  end
  return words + turns
end

local function run(talks)
  local nodes = tree(300)
  local heard = {}
  local total = 0
  for t = 0, talks - 1 do total = total + talk(nodes, heard, t * 31 + 7) end
  return total + heardCount + heard["node_1"]
end
local t0 = os.clock()
local r = run(40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
