local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function chart(count, bpm, seed)
  local notes = {}
  local beat = 60.0 / bpm
  local t = 2.0
  for i = 1, count do
    seed = lcg(seed)
    local lane = (seed // 256) % 4
    local kind = "tap"
    if (seed // 4096) % 9 == 0 then kind = "hold" end
    notes[#notes + 1] = {time = t, lane = lane, kind = kind, judged = false, grade = ""}
    local step = (seed // 65536) % 4
    if step == 0 then t = t + beat / 2.0 elseif step == 3 then t = t + beat * 2.0 else t = t + beat end
  end
  return notes, seed
end

local function grade_of(err)
  local e = math.abs(err)
  if e <= 0.025 then return "PERFECT" end
  if e <= 0.05 then return "GREAT" end
  if e <= 0.09 then return "GOOD" end
  return "BAD"
end

local points = {PERFECT = 300, GREAT = 200, GOOD = 100, BAD = 50, MISS = 0}

local function play(notes, seed, skill)
  local counts = {PERFECT = 0, GREAT = 0, GOOD = 0, BAD = 0, MISS = 0}
  local combo, best, score = 0, 0, 0
  local early, late = 0, 0
  local last = ""
  local nextNote = 1
  local dt = 1.0 / 120.0
  local now = 0.0
  local finish = notes[#notes].time + 1.0
  local presses = {}
  for _, n in ipairs(notes) do
    seed = lcg(seed)
    if (seed // 256) % 100 < skill then
      local err = ((seed // 65536) % 61 + (seed // 16) % 61 - 60) / 1000.0
      presses[#presses + 1] = {time = n.time + err, lane = n.lane}
    end
    if (seed // 8) % 13 == 0 then
      local ghost = {time = n.time + 0.3, lane = (n.lane + 1) % 4}
      local at = #presses + 1
      while at > 1 and presses[at - 1].time > ghost.time do at = at - 1 end
      table.insert(presses, at, ghost)
    end
  end
  local p = 1
  while now < finish do
    now = now + dt
    while p <= #presses and presses[p].time <= now do
      local press = presses[p]
      p = p + 1
      local hit = nil
      local i = nextNote
      while i <= #notes and notes[i].time <= press.time + 0.12 do
        local n = notes[i]
        if not n.judged and n.lane == press.lane and math.abs(n.time - press.time) <= 0.12 then
          hit = n
          break
        end
        i = i + 1
      end
      if hit ~= nil then
        local err = press.time - hit.time
        local g = grade_of(err)
        hit.judged = true
        hit.grade = g
        counts[g] = counts[g] + 1
        if g == "BAD" then combo = 0 else combo = combo + 1 end
        if combo > best then best = combo end
        local mult = 1
        if combo >= 50 then mult = 4 elseif combo >= 25 then mult = 3 elseif combo >= 10 then mult = 2 end
        local worth = points[g]
        if hit.kind == "hold" then worth = worth * 2 end
        score = score + worth * mult
        if err < -0.025 then early = early + 1 elseif err > 0.025 then late = late + 1 end
        last = g .. " x" .. combo
      end
    end
    while nextNote <= #notes and (notes[nextNote].judged or notes[nextNote].time < now - 0.12) do
      local n = notes[nextNote]
      if not n.judged then
        n.judged = true
        n.grade = "MISS"
        counts.MISS = counts.MISS + 1
        combo = 0
        last = "MISS"
      end
      nextNote = nextNote + 1
    end
  end
  local acc = (counts.PERFECT * 300 + counts.GREAT * 200 + counts.GOOD * 100 + counts.BAD * 50) * 100 // (#notes * 300)
  local rank = "D"
  if acc >= 95 then rank = "S" elseif acc >= 85 then rank = "A" elseif acc >= 70 then rank = "B" elseif acc >= 50 then rank = "C" end
  print(rank .. " " .. acc .. "% " .. counts.PERFECT .. "/" .. counts.GREAT .. "/" .. counts.GOOD .. "/" .. counts.BAD .. "/" .. counts.MISS
        .. " best " .. best .. " early " .. early .. " late " .. late .. " last " .. last)
  return score, seed
end

local function run(songs, count)
  local seed = 19
  local total = 0
  for s = 1, songs do
    local notes
    notes, seed = chart(count, 100 + s * 15, seed)
    local score
    score, seed = play(notes, seed, 60 + s * 6)
    total = total + score
  end
  return total
end

local t0 = os.clock()
local r = run(6, 1800)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
