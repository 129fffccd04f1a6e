local function tokens(line)
  local out = {}
  local tok = ""
  local n = #line
  for i = 1, n do
    local c = line:sub(i, i)
    if c == " " or c == ";" then
      if tok ~= "" then
        out[#out + 1] = tok
        tok = ""
      end
      if c == ";" then out[#out + 1] = ";" end
    else
      tok = tok .. c
    end
  end
  if tok ~= "" then out[#out + 1] = tok end
  return out
end

local function isNumber(t)
  local i = 1
  if #t > 1 and t:sub(1, 1) == "-" then i = 2 end
  if #t == 0 then return false end
  while i <= #t do
    if not string.find("0123456789", t:sub(i, i), 1, true) then return false end
    i = i + 1
  end
  return true
end

local function execute(toks, state, bag)
  local i = 1
  local done = 0
  while i <= #toks do
    local cmd = toks[i]
    local args = {}
    i = i + 1
    while i <= #toks and toks[i] ~= ";" do
      args[#args + 1] = toks[i]
      i = i + 1
    end
    i = i + 1
    if cmd == "give" and #args == 2 and isNumber(args[2]) then
      local item = args[1]
      if bag[item] ~= nil then bag[item] = bag[item] + math.tointeger(args[2]) else bag[item] = math.tointeger(args[2]) end
      done = done + 1
    elseif cmd == "move" and #args == 2 and isNumber(args[1]) and isNumber(args[2]) then
      state.x = state.x + math.tointeger(args[1])
      state.y = state.y + math.tointeger(args[2])
      done = done + 1
    elseif cmd == "say" then
      state.said = state.said + #table.concat(args, " ")
      done = done + 1
    elseif cmd == "heal" and #args == 1 and isNumber(args[1]) then
      state.hp = state.hp + math.tointeger(args[1])
      done = done + 1
    else
      state.bad = state.bad + 1
    end
  end
  return done
end

local function run(count)
  local items = {"sword", "apple", "arrow", "rope"}
  local words = {"hello", "there", "friend", "watch", "out"}
  local state = {x = 0, y = 0, hp = 0, said = 0, bad = 0}
  local bag = {}
  local done = 0
  for k = 0, count - 1 do
    local line = "give " .. items[k % 4 + 1] .. " " .. (k % 9 + 1) .. "; move " .. (k % 7 - 3) .. " " .. k % 5 .. ";say " .. words[k % 5 + 1] .. " " .. words[(k * 3) % 5 + 1]
    if k % 6 == 0 then line = line .. "; heal x" .. k end
    if k % 4 == 1 then line = line .. "; heal " .. k % 30 end
    done = done + execute(tokens(line), state, bag)
  end
  return done * 1000000 + state.x * 10000 + state.y * 100 + state.hp + state.said + state.bad + bag["arrow"]
end
local t0 = os.clock()
local r = run(6000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
