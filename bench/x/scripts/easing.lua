local function linear(t) return t end
local function quad_in(t) return t * t end
local function quad_out(t) return t * (2.0 - t) end
local function cubic_in_out(t)
  if t < 0.5 then return 4.0 * t * t * t end
  local u = 2.0 * t - 2.0
  return 0.5 * u * u * u + 1.0
end
local function sine_in(t) return 1.0 - math.cos(t * math.pi / 2.0) end
local function sine_out(t) return math.sin(t * math.pi / 2.0) end
local function expo_out(t)
  if t >= 1.0 then return 1.0 end
  return 1.0 - 2.0 ^ (-10.0 * t)
end
local function circ_out(t)
  local u = t - 1.0
  return math.sqrt(1.0 - u * u)
end
local function back_out(t)
  local s = 1.70158
  local u = t - 1.0
  return u * u * ((s + 1.0) * u + s) + 1.0
end
local function elastic_out(t)
  if t <= 0.0 or t >= 1.0 then return t end
  return 2.0 ^ (-10.0 * t) * math.sin((t * 10.0 - 0.75) * (2.0 * math.pi / 3.0)) + 1.0
end
local function bounce_out(t)
  local n = 7.5625
  local d = 2.75
  if t < 1.0 / d then return n * t * t end
  if t < 2.0 / d then
    local u = t - 1.5 / d
    return n * u * u + 0.75
  end
  if t < 2.5 / d then
    local u = t - 2.25 / d
    return n * u * u + 0.9375
  end
  local u = t - 2.625 / d
  return n * u * u + 0.984375
end

local curves = {linear = linear, quadIn = quad_in, quadOut = quad_out, cubicInOut = cubic_in_out, sineIn = sine_in,
                sineOut = sine_out, expoOut = expo_out, circOut = circ_out, backOut = back_out,
                elasticOut = elastic_out, bounceOut = bounce_out}

local Tween = {}
Tween.__index = Tween
function Tween.new(curve, from, to, duration)
  return setmetatable({curve = curve, from = from, to = to, duration = duration, elapsed = 0.0, step = 0}, Tween)
end
function Tween:done() return self.elapsed >= self.duration end
function Tween:value()
  local t = math.min(1.0, self.elapsed / self.duration)
  return self.from + (self.to - self.from) * curves[self.curve](t)
end

local function run(panels, frames)
  local chain = {"quadOut", "bounceOut", "sineIn", "elasticOut", "cubicInOut", "backOut", "expoOut", "circOut", "linear", "quadIn", "sineOut"}
  local tweens = {}
  for i = 0, panels - 1 do
    tweens[#tweens + 1] = Tween.new(chain[i % 11 + 1], i * 3.0, 400.0 - i * 2.0, 0.4 + (i % 5) * 0.15)
  end
  local dt = 1.0 / 60.0
  local total = 0.0
  local flips = 0
  local used = {}
  for f = 0, frames - 1 do
    for _, tw in ipairs(tweens) do
      tw.elapsed = tw.elapsed + dt
      local v = tw:value()
      total = total + math.floor(v)
      if tw:done() then
        if used[tw.curve] then used[tw.curve] = used[tw.curve] + 1 else used[tw.curve] = 1 end
        tw.step = tw.step + 1
        tw.curve = chain[(tw.step * 3 + flips) % 11 + 1]
        tw.from, tw.to = tw.to, tw.from
        tw.elapsed = 0.0
        flips = flips + 1
      end
    end
  end
  local line = ""
  for _, name in ipairs(chain) do line = line .. name .. "=" .. used[name] .. " " end
  print(line)
  return math.tointeger(total) * 1000 + flips % 1000
end
local t0 = os.clock()
local r = run(60, 3500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
