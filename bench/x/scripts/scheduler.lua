local Scheduler = {}
Scheduler.__index = Scheduler
function Scheduler.new()
  return setmetatable({heap = {}, made = 0, cancelled = {}}, Scheduler)
end
function Scheduler:less(a, b)
  if a.due ~= b.due then return a.due < b.due end
  return a.seq < b.seq
end
function Scheduler:push(t)
  t.seq = self.made
  self.made = self.made + 1
  local heap = self.heap
  heap[#heap + 1] = t
  local i = #heap - 1
  while i > 0 do
    local parent = (i - 1) // 2
    if not self:less(heap[i + 1], heap[parent + 1]) then return end
    heap[parent + 1], heap[i + 1] = heap[i + 1], heap[parent + 1]
    i = parent
  end
end
function Scheduler:pop()
  local heap = self.heap
  local top = heap[1]
  local last = table.remove(heap)
  local n = #heap
  if n > 0 then
    heap[1] = last
    local i = 0
    local going = true
    while going do
      local small = i
      local left = 2 * i + 1
      if left < n and self:less(heap[left + 1], heap[small + 1]) then small = left end
      if left + 1 < n and self:less(heap[left + 2], heap[small + 1]) then small = left + 1 end
      if small == i then going = false else
        heap[small + 1], heap[i + 1] = heap[i + 1], heap[small + 1]
        i = small
      end
    end
  end
  return top
end
function Scheduler:start(action, at, every, times)
  local t = {id = self.made, action = action, due = at, every = every, left = times, seq = 0}
  self:push(t)
  return t.id
end
function Scheduler:cancel(id) self.cancelled["" .. id] = true end

local function run(frames)
  local s = Scheduler.new()
  local fired = {spawn = 0, regen = 0, blink = 0, save = 0, expire = 0}
  local actions = {"spawn", "regen", "blink", "expire"}
  local seed = 77
  local now = 0
  local hp, live, skipped = 100, 0, 0
  local log = ""
  s:start("save", 5000, 5000, -1)
  for f = 0, frames - 1 do
    now = now + 16
    seed = (seed * 1103515245 + 12345) % 2147483648
    if seed % 3 == 0 then
      local a = actions[(seed // 1024) % 4 + 1]
      local id = s:start(a, now + (seed // 64) % 3000, 100 + (seed // 8) % 400, (seed // 4096) % 5)
      if (seed // 32768) % 7 == 0 then s:cancel(id - 3) end
    end
    while #s.heap > 0 and s.heap[1].due <= now do
      local t = s:pop()
      if s.cancelled["" .. t.id] then skipped = skipped + 1 else
        fired[t.action] = fired[t.action] + 1
        if t.action == "spawn" then live = live + 1 end
        if t.action == "expire" and live > 0 then live = live - 1 end
        if t.action == "regen" then hp = hp + 1 end
        if t.action == "save" then log = log .. now // 1000 .. ";" end
        if t.left ~= 0 then
          t.left = t.left - 1
          t.due = t.due + t.every
          s:push(t)
        end
      end
    end
  end
  print("saves at " .. log)
  print("spawn " .. fired.spawn .. " regen " .. fired.regen .. " blink " .. fired.blink .. " expire " .. fired.expire)
  return #s.heap * 100000000 + skipped * 100000 + hp * 100 + live
end
local t0 = os.clock()
local r = run(40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
