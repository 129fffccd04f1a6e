local props = {"gravity", "light", "music", "fog", "wind", "time"}

local function redo_edit(level, e)
  if e.kind == "set" then
    level.props[e.key] = e.after
  elseif e.kind == "place" then
    table.insert(level.things, e.at + 1, e.thing)
  elseif e.kind == "take" then
    table.remove(level.things, e.at + 1)
  else
    local t = level.things[e.at + 1]
    t.x = t.x + e.dx
    t.y = t.y + e.dy
  end
end

local function undo_edit(level, e)
  if e.kind == "set" then
    level.props[e.key] = e.before
  elseif e.kind == "place" then
    table.remove(level.things, e.at + 1)
  elseif e.kind == "take" then
    table.insert(level.things, e.at + 1, e.thing)
  else
    local t = level.things[e.at + 1]
    t.x = t.x - e.dx
    t.y = t.y - e.dy
  end
end

local function push(stack, e)
  stack[#stack + 1] = e
  if #stack > 64 then table.remove(stack, 1) end
end

local function run(actions)
  local level = {props = {}, things = {}}
  for _, p in ipairs(props) do level.props[p] = 0 end
  for i = 0, 19 do level.things[#level.things + 1] = {id = i, x = i * 3, y = i * 5} end
  local undo, redo = {}, {}
  local seed = 4242
  local ids = 20
  local undone = 0
  for step = 0, actions - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local pick = (seed // 65536) % 10
    local n = #level.things
    if pick < 2 and #undo > 0 then
      local e = table.remove(undo)
      undo_edit(level, e)
      redo[#redo + 1] = e
      undone = undone + 1
    elseif pick == 2 and #redo > 0 then
      local e = table.remove(redo)
      redo_edit(level, e)
      undo[#undo + 1] = e
    else
      local e = nil
      local r = seed // 1024
      if pick < 5 then
        local key = props[r % #props + 1]
        e = {kind = "set", key = key, before = level.props[key], after = r % 100}
      elseif n < 5 or (pick < 7 and n < 60) then
        ids = ids + 1
        e = {kind = "place", at = r % (n + 1), thing = {id = ids, x = r % 64, y = r % 48}}
      elseif pick < 8 then
        local at = r % n
        e = {kind = "take", at = at, thing = level.things[at + 1]}
      else
        e = {kind = "move", at = r % n, dx = r % 7 - 3, dy = r % 5 - 2}
      end
      redo_edit(level, e)
      push(undo, e)
      redo = {}
    end
  end
  local sum = undone + ids
  for _, p in ipairs(props) do sum = sum + level.props[p] end
  for k = 0, #level.things - 1 do
    local t = level.things[k + 1]
    sum = sum + (t.id * 7 + t.x * 3 + t.y) * (k + 1) % 1000
  end
  return sum
end
local t0 = os.clock()
local r = run(50000)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
