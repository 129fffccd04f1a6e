local function ease(kind, t)
  if kind == "linear" then return t end
  if kind == "in" then return t * t end
  if kind == "out" then return t * (2.0 - t) end
  if t < 0.5 then return 2.0 * t * t end
  return -1.0 + (4.0 - 2.0 * t) * t
end

local easings = {"linear", "in", "out", "inout"}

local function run(frames)
  local tweens = {}
  local started = 0
  local total = 0.0
  local done = 0
  local frame = 0
  while frame < frames do
    if frame % 2 == 0 then
      tweens[#tweens + 1] = {from = started % 10 * 1.0, to = 100.0 - started % 7, elapsed = 0.0,
                             duration = 0.5 + (started % 9) * 0.25, ease = easings[started % 4 + 1]}
      started = started + 1
    end
    local live = {}
    for _, tw in ipairs(tweens) do
      tw.elapsed = tw.elapsed + 1.0 / 60.0
      local t = math.min(tw.elapsed / tw.duration, 1.0)
      local v = tw.from + (tw.to - tw.from) * ease(tw.ease, t)
      total = total + v
      if t < 1.0 then live[#live + 1] = tw else done = done + 1 end
    end
    tweens = live
    frame = frame + 1
  end
  return math.tointeger(total // 1) + done * 7 + #tweens
end
local t0 = os.clock()
local r = run(9000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
