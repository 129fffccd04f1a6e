local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local synonyms = {n = "north", s = "south", e = "east", w = "west", u = "up", d = "down", get = "take", grab = "take", pick = "take", l = "look", x = "examine", inspect = "examine", i = "inventory", inv = "inventory", walk = "go", run = "go", discard = "drop", light = "use"}
local fillers = {"the", "a", "an", "at", "to", "up", "on", "with", "please"}
local directions = {"north", "south", "east", "west", "down"}

local function contains(list, v)
  for _, x in ipairs(list) do if x == v then return true end end
  return false
end

local function split(s, sep)
  local out = {}
  local start = 1
  while true do
    local i = string.find(s, sep, start, true)
    if not i then
      out[#out + 1] = string.sub(s, start)
      return out
    end
    out[#out + 1] = string.sub(s, start, i - 1)
    start = i + #sep
  end
end

local function trim(s) return (s:match("^%s*(.-)%s*$")) end

-- exits keep the order they were written in, as the x OBJECT does
local function exits(list)
  local e = {keys = {}, map = {}}
  for i = 1, #list, 2 do
    e.keys[#e.keys + 1] = list[i]
    e.map[list[i]] = list[i + 1]
  end
  return e
end

local rooms = {}
local function room(name, desc, ex, items) rooms[name] = {name = name, desc = desc, exits = ex, items = items, visits = 0} end
local function item(name, adj, weight) return {name = name, adj = adj, weight = weight} end

room("cellar", "a damp cellar", exits{"north", "hall", "down", "cave"}, {item("lamp", "brass", 2), item("rope", "old", 3)})
room("hall", "a long hall", exits{"south", "cellar", "east", "library", "west", "kitchen", "north", "tower"}, {item("sword", "rusty", 5)})
room("library", "a dusty library", exits{"west", "hall"}, {item("book", "red", 1), item("book", "blue", 1), item("scroll", "torn", 1)})
room("kitchen", "a cold kitchen", exits{"east", "hall", "down", "cellar"}, {item("knife", "sharp", 1), item("bread", "stale", 1), item("key", "iron", 1)})
room("tower", "a windy tower", exits{"south", "hall"}, {item("gem", "green", 1)})
room("cave", "a dark cave", exits{"north", "cellar", "east", "lake"}, {item("bone", "white", 2)})
room("lake", "a still lake", exits{"west", "cave"}, {item("shell", "pink", 1), item("key", "gold", 1)})

local function words(line)
  local out = {}
  for _, w in ipairs(split(trim(line):lower(), " ")) do
    if not (w == "" or contains(fillers, w)) then
      if synonyms[w] ~= nil then out[#out + 1] = synonyms[w] else out[#out + 1] = w end
    end
  end
  return out
end

local function findItem(items, ws, from)
  local at = from
  while at < #ws do
    local w = ws[at + 1]
    for i = 0, #items - 1 do
      local it = items[i + 1]
      if it.name == w then
        if at == from or ws[at] == it.adj then return i end
        local other = -1
        for j = 0, #items - 1 do
          if items[j + 1].name == w and items[j + 1].adj == ws[at] then other = j end
        end
        if other >= 0 then return other end
        return i
      end
    end
    at = at + 1
  end
  return -1
end

local function listing(items)
  local parts = {}
  for _, it in ipairs(items) do parts[#parts + 1] = "a " .. it.adj .. " " .. it.name end
  if #parts == 0 then return "nothing" end
  return table.concat(parts, ", ")
end

local player = {room = "cellar", pack = {}, load = 0, moves = 0, lit = false}
local outcomes = {}
local outcomeOrder = {}

local function count(what)
  if outcomes[what] ~= nil then outcomes[what] = outcomes[what] + 1 else
    outcomes[what] = 1
    outcomeOrder[#outcomeOrder + 1] = what
  end
end

local function perform(line)
  local ws = words(line)
  if #ws == 0 then
    count("empty")
    return "Say something."
  end
  local verb = ws[1]
  local rm = rooms[player.room]
  if contains(directions, verb) then
    table.insert(ws, 1, "go")
    verb = "go"
  end
  if verb == "go" then
    if #ws < 2 then
      count("nowhere")
      return "Go where?"
    end
    local dir = ws[2]
    if rm.exits.map[dir] == nil then
      count("blocked")
      return "You cannot go " .. dir .. " from " .. rm.desc .. "."
    end
    if rooms[rm.exits.map[dir]].name == "cave" and not player.lit then
      count("dark")
      return "It is too dark to go down without a light."
    end
    player.room = rm.exits.map[dir]
    player.moves = player.moves + 1
    local nxt = rooms[player.room]
    nxt.visits = nxt.visits + 1
    count("moved")
    if nxt.visits == 1 then return "You enter " .. nxt.desc .. ". You see " .. listing(nxt.items) .. "." end
    return "Back in " .. nxt.desc .. "."
  end
  if verb == "look" then
    count("looked")
    local keys = {}
    for i, k in ipairs(rm.exits.keys) do keys[i] = k end
    return "You are in " .. rm.desc .. ". You see " .. listing(rm.items) .. ". Exits: " .. table.concat(keys, " ") .. "."
  end
  if verb == "inventory" then
    count("inventory")
    return "You carry " .. listing(player.pack) .. " (" .. player.load .. " stone)."
  end
  if verb == "take" then
    local at = findItem(rm.items, ws, 1)
    if at < 0 then
      count("missing")
      return "You see no such thing here."
    end
    local it = rm.items[at + 1]
    if player.load + it.weight > 8 then
      count("heavy")
      return "The " .. it.name .. " is too heavy to carry as well."
    end
    table.remove(rm.items, at + 1)
    player.pack[#player.pack + 1] = it
    player.load = player.load + it.weight
    count("taken")
    return "Taken: the " .. it.adj .. " " .. it.name .. "."
  end
  if verb == "drop" then
    local at = findItem(player.pack, ws, 1)
    if at < 0 then
      count("unheld")
      return "You are not holding that."
    end
    local it = table.remove(player.pack, at + 1)
    rm.items[#rm.items + 1] = it
    player.load = player.load - it.weight
    if it.name == "lamp" then player.lit = false end
    count("dropped")
    return "Dropped the " .. it.name .. "."
  end
  if verb == "examine" then
    local at = findItem(player.pack, ws, 1)
    if at >= 0 then
      local it = player.pack[at + 1]
      count("examined")
      return "The " .. it.adj .. " " .. it.name .. " weighs " .. it.weight .. "."
    end
    at = findItem(rm.items, ws, 1)
    if at >= 0 then
      count("examined")
      return "It is a " .. rm.items[at + 1].adj .. " " .. rm.items[at + 1].name .. " lying here."
    end
    count("missing")
    return "You see no such thing."
  end
  if verb == "use" then
    local at = findItem(player.pack, ws, 1)
    if at < 0 then
      count("unheld")
      return "You have nothing like that."
    end
    if player.pack[at + 1].name == "lamp" then
      player.lit = true
      count("lit")
      return "The lamp glows."
    end
    count("useless")
    return "Nothing happens."
  end
  count("unknown")
  return "I do not know how to " .. verb .. "."
end

local verbs = {"go", "walk", "n", "s", "e", "w", "d", "north", "look", "l", "take", "get", "grab", "pick up", "drop", "discard", "x", "examine", "i", "inventory", "use", "light", "dance", ""}
local nouns = {"lamp", "brass lamp", "rope", "sword", "rusty sword", "book", "red book", "blue book", "scroll", "knife", "bread", "key", "iron key", "gold key", "gem", "bone", "shell", "door", "north", "east", "down"}
local fronts = {"", " ", "  ", "the ", "please "}
local t0 = os.clock()
local seed = 7
local chars = 0
for turn = 0, 9999 do
  seed = lcg(seed)
  local verb = verbs[(seed // 65536) % #verbs + 1]
  seed = lcg(seed)
  local noun = nouns[(seed // 65536) % #nouns + 1]
  seed = lcg(seed)
  local front = fronts[(seed // 65536) % #fronts + 1]
  local line = front .. verb .. " " .. front .. noun
  if seed % 3 == 0 then line = line:upper() end
  local answer = perform(line)
  chars = chars + #answer
  if turn % 1000 == 0 then print("> " .. trim(line) .. " | " .. answer) end
end
local tally = ""
for _, k in ipairs(outcomeOrder) do tally = tally .. " " .. k .. "=" .. outcomes[k] end
print("moves " .. player.moves .. " room " .. player.room .. " load " .. player.load .. " chars " .. chars)
print("outcomes" .. tally)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
