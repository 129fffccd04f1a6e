local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function phase(name, from, to, light, warmth)
  return {name = name, from = from, to = to, light = light, warmth = warmth}
end

local Timer = {}
Timer.__index = Timer
function Timer.new(name, period)
  return setmetatable({name = name, left = period, period = period, fired = 0}, Timer)
end
function Timer:step(dt)
  self.left = self.left - dt
  if self.left <= 0.0 then
    self.left = self.left + self.period
    self.fired = self.fired + 1
    return true
  end
  return false
end

local function find_phase(phases, hour)
  for _, p in ipairs(phases) do
    if hour >= p.from and hour < p.to then return p end
  end
  return phases[1]
end

local function next_weather(chances, now, roll)
  local row = chances[now]
  local acc = 0
  for _, c in ipairs(row) do
    acc = acc + c.weight
    if roll < acc then return c.to end
  end
  return now
end

local function pad(n)
  if n < 10 then return "0" .. n end
  return "" .. n
end

local function clock(minute)
  local m = math.floor(minute)
  return pad(m // 60) .. ":" .. pad(m % 60)
end

local function run(days)
  local phases = {phase("night", 0, 5, 0.1, 0.2), phase("dawn", 5, 7, 0.5, 0.6), phase("day", 7, 18, 1.0, 1.0), phase("dusk", 18, 20, 0.6, 0.7), phase("night", 20, 24, 0.1, 0.2)}
  local chances = {}
  chances["clear"] = {{to = "cloudy", weight = 20}, {to = "fog", weight = 5}}
  chances["cloudy"] = {{to = "clear", weight = 25}, {to = "rain", weight = 30}, {to = "fog", weight = 5}}
  chances["rain"] = {{to = "storm", weight = 15}, {to = "cloudy", weight = 35}}
  chances["storm"] = {{to = "rain", weight = 50}}
  chances["fog"] = {{to = "clear", weight = 40}}
  local dim = {clear = 1.0, cloudy = 0.8, rain = 0.6, storm = 0.4, fog = 0.7}
  local names = {"clear", "cloudy", "rain", "storm", "fog"}
  local hours = {}
  for _, n in ipairs(names) do hours[n] = 0 end
  local thunder = Timer.new("thunder", 37.0)
  local gust = Timer.new("gust", 23.5)
  local timers = {thunder, gust, Timer.new("birds", 90.0)}
  local seed = 99
  local weather = "clear"
  local temp = 12.0
  local checksum = 0
  local reports = 0
  for d = 0, days - 1 do
    local lit = 0.0
    local low = 100.0
    local high = -100.0
    local strikes = 0
    local changes = 0
    local last_hour = -1
    local log = ""
    local minute = 0.0
    while minute < 1440.0 do
      local hour = math.floor(minute / 60.0)
      local p = find_phase(phases, hour)
      local sun = math.max(0.0, math.sin((minute / 1440.0 - 0.25) * math.pi * 2.0))
      local light = p.light * dim[weather] * (0.5 + 0.5 * sun)
      lit = lit + light
      local target = 4.0 + 14.0 * p.warmth + 3.0 * sun
      if weather == "rain" or weather == "storm" then target = target - 4.0 end
      temp = temp + (target - temp) * 0.02
      if temp < low then low = temp end
      if temp > high then high = temp end
      if hour ~= last_hour then
        last_hour = hour
        hours[weather] = hours[weather] + 1
        seed = lcg(seed)
        local nxt = next_weather(chances, weather, (seed // 65536) % 100)
        if nxt ~= weather then
          changes = changes + 1
          if #log < 60 then log = log .. " " .. clock(minute) .. " " .. nxt end
          weather = nxt
        end
      end
      for _, t in ipairs(timers) do
        if t:step(2.5) then
          if t.name == "thunder" and weather == "storm" then strikes = strikes + 1 end
          if t.name == "gust" and weather ~= "clear" then temp = temp - 0.3 end
        end
      end
      minute = minute + 2.5
    end
    local report = "day " .. (d + 1) .. ": light " .. math.floor(lit) .. ", " .. math.floor(low * 10.0) .. ".." .. math.floor(high * 10.0) .. " dC, " .. changes .. " changes, " .. strikes .. " strikes," .. log
    checksum = (checksum * 31 + #report + strikes) % 1000000007
    if d % 24 == 0 then print(report) end
    reports = reports + 1
  end
  local totals = ""
  for _, n in ipairs(names) do totals = totals .. n .. "=" .. hours[n] .. " " end
  print(totals .. "thunder " .. thunder.fired .. " gust " .. gust.fired)
  return checksum + reports
end

local t0 = os.clock()
local r = run(120)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
