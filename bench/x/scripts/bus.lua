local Listener = {}
Listener.__index = Listener
function Listener.new() return setmetatable({count = 0, seen = 0}, Listener) end
function Listener:on(v)
  self.count = self.count + v
  self.seen = self.seen + 1
  return self.count
end
local Doubler = setmetatable({}, {__index = Listener})
Doubler.__index = Doubler
function Doubler.new() return setmetatable({count = 0, seen = 0}, Doubler) end
function Doubler:on(v)
  self.count = self.count + v * 2
  self.seen = self.seen + 1
  return self.count
end

local function bound(obj)
  return function(v) return obj:on(v) end
end

local Bus = {}
Bus.__index = Bus
function Bus.new() return setmetatable({subs = {}, dead = 0}, Bus) end
function Bus:subscribe(handler)
  local s = {handler = handler, live = true}
  self.subs[#self.subs + 1] = s
  return s
end
function Bus:unsubscribe(s)
  if s.live then
    s.live = false
    self.dead = self.dead + 1
  end
end
function Bus:publish(v)
  local total = 0
  local subs = self.subs
  for i = 1, #subs do
    local s = subs[i]
    if s.live then total = total + s.handler(v) % 7 end
  end
  if self.dead * 2 > #subs then
    local kept = {}
    for i = 1, #subs do
      local s = subs[i]
      if s.live then kept[#kept + 1] = s end
    end
    self.subs = kept
    self.dead = 0
  end
  return total
end

local function run(listeners, events)
  local bus = Bus.new()
  local all = {}
  local subs = {}
  local i = 0
  while i < listeners do
    local l = Listener.new()
    if i % 3 == 0 then l = Doubler.new() end
    all[#all + 1] = l
    subs[#subs + 1] = bus:subscribe(bound(l))
    i = i + 1
  end
  local total = 0
  local e = 0
  while e < events do
    total = total + bus:publish(e % 10)
    local k = (e * 7) % listeners + 1
    bus:unsubscribe(subs[k])
    if e % 2 == 0 then subs[k] = bus:subscribe(bound(all[k])) end
    e = e + 1
  end
  for i = 1, #all do total = total + all[i].seen end
  return total
end
local t0 = os.clock()
local r = run(200, 5000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
