local Ring = {}
Ring.__index = Ring

function Ring.new(size)
  local slots = {}
  for i = 1, size do slots[i] = "" end
  return setmetatable({slots = slots, head = 0, count = 0, dropped = 0}, Ring)
end

function Ring:push(msg)
  local size = #self.slots
  if self.count == size then
    self.head = (self.head + 1) % size
    self.count = self.count - 1
    self.dropped = self.dropped + 1
  end
  self.slots[(self.head + self.count) % size + 1] = msg
  self.count = self.count + 1
end

function Ring:take()
  local msg = self.slots[self.head + 1]
  self.slots[self.head + 1] = ""
  self.head = (self.head + 1) % #self.slots
  self.count = self.count - 1
  return msg
end

local function split(s, sep)
  local out = {}
  local start = 1
  while true do
    local at = string.find(s, sep, start, true)
    if not at then
      out[#out + 1] = string.sub(s, start)
      return out
    end
    out[#out + 1] = string.sub(s, start, at - 1)
    start = at + #sep
  end
end

local function encode(seq, e)
  local parts = {"U", "" .. seq, e.id, "" .. e.x, "" .. e.y, "" .. e.hp, e.state}
  return table.concat(parts, "|")
end

local function apply(msg, world, last)
  local f = split(msg, "|")
  if #f ~= 7 or f[1] ~= "U" then return 0 end
  local seq = math.tointeger(tonumber(f[2]))
  local id = f[3]
  if last[id] ~= nil and last[id] >= seq then return 0 end
  last[id] = seq
  if world[id] == nil then world[id] = {x = 0, y = 0, hp = 0, state = "", changes = 0} end
  local e = world[id]
  e.x = math.tointeger(tonumber(f[4]))
  e.y = math.tointeger(tonumber(f[5]))
  e.hp = math.tointeger(tonumber(f[6]))
  if e.state ~= f[7] then
    e.state = f[7]
    e.changes = e.changes + 1
  end
  return 1
end

local function run(ticks)
  local states = {"idle", "walk", "run", "attack", "hurt"}
  local ents = {}
  for i = 0, 23 do ents[#ents + 1] = {id = "e" .. i, x = i * 10, y = 500 - i * 7, hp = 100, state = "idle"} end
  local ring = Ring.new(64)
  local world, last = {}, {}
  local seq, applied, seed = 0, 0, 5
  for t = 0, ticks - 1 do
    for _, e in ipairs(ents) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local roll = (seed // 65536) % 8
      if roll < 3 then
        e.x = e.x + roll - 1
        e.y = e.y + (seed // 4096) % 3 - 1
        e.state = states[roll + 2]
        if roll == 0 then e.hp = math.max(e.hp - 3, 0) end
        seq = seq + 1
        ring:push(encode(seq, e))
      end
    end
    local budget = 4 + t % 5
    while ring.count > 0 and budget > 0 do
      applied = applied + apply(ring:take(), world, last)
      budget = budget - 1
    end
  end
  local sum = applied * 3 + ring.dropped * 7 + ring.count
  for _, e in ipairs(ents) do
    if world[e.id] ~= nil then
      local c = world[e.id]
      sum = sum + c.x + c.y * 2 + c.hp + c.changes * 5 + #c.state
    end
  end
  return sum
end
local t0 = os.clock()
local r = run(2500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
