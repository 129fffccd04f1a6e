local function scan(line)
  local toks = {}
  local i = 1
  local n = #line
  local text = ""
  while i <= n do
    local c = line:sub(i, i)
    if c == "[" or c == "{" then
      if text ~= "" then
        toks[#toks + 1] = {kind = "text", value = text}
        text = ""
      end
      local close = "]"
      if c == "{" then close = "}" end
      local j = i + 1
      local body = ""
      while j <= n and line:sub(j, j) ~= close do
        body = body .. line:sub(j, j)
        j = j + 1
      end
      if c == "{" then
        toks[#toks + 1] = {kind = "slot", value = body}
      elseif body:sub(1, 1) == "/" then
        toks[#toks + 1] = {kind = "close", value = body}
      else
        toks[#toks + 1] = {kind = "open", value = body}
      end
      i = j + 1
    elseif c == "\\" and i + 1 <= n and line:sub(i + 1, i + 1) == "n" then
      if text ~= "" then
        toks[#toks + 1] = {kind = "text", value = text}
        text = ""
      end
      toks[#toks + 1] = {kind = "break", value = ""}
      i = i + 2
    else
      text = text .. c
      i = i + 1
    end
  end
  if text ~= "" then toks[#toks + 1] = {kind = "text", value = text} end
  return toks
end

local function render(toks, vars, styled, width)
  local open = {}
  local lines, col, bad = 1, 0, 0
  for _, t in ipairs(toks) do
    local kind = t.kind
    local text = ""
    if kind == "open" then
      open[#open + 1] = t.value
    elseif kind == "close" then
      if #open > 0 then open[#open] = nil else bad = bad + 1 end
    elseif kind == "break" then
      lines = lines + 1
      col = 0
    elseif kind == "slot" then
      if vars[t.value] ~= nil then text = vars[t.value] else text = "?" .. t.value .. "?" end
    else
      text = t.value
    end
    if text ~= "" then
      local len = #text
      if col + len > width then
        lines = lines + 1
        col = 0
      end
      col = col + len
      local style = "plain"
      if #open > 0 then style = open[#open] end
      if styled[style] ~= nil then styled[style] = styled[style] + len else styled[style] = len end
    end
  end
  return lines * 100 + bad + #open * 7
end

local function run(count)
  local script = {
    "Hello {name}, you look [b]tired[/b] today.",
    "[color=red]Beware[/color] of the {foe} in the {place}!\\nIt took [b]{lost}[/b] men last winter.",
    "I can sell you a {item} for [color=gold]{price} gold[/color], or [i]maybe[/i] trade?",
    "[b][i]Run![/i][/b] The {foe} is coming\\nto {place}, {name}!",
    "Thanks, {name}. [color=green]Safe travels[/color].[/b]"
  }
  local names = {"Aria", "Bram", "Cole", "Dana"}
  local foes = {"wolf", "troll", "wyvern"}
  local styled = {}
  local sum = 0
  for k = 0, count - 1 do
    local vars = {name = names[k % 4 + 1], foe = foes[k % 3 + 1], place = "Old Mill", item = "lantern", price = "" .. (10 + k % 7)}
    if k % 5 ~= 0 then vars.lost = "" .. k % 12 end
    local line = script[k % #script + 1]
    local toks = scan(line)
    sum = sum + render(toks, vars, styled, 24 + k % 9) + #toks
  end
  for _, s in ipairs({"plain", "b", "i", "color=red", "color=gold", "color=green"}) do sum = sum + styled[s] * 3 end
  return sum
end
local t0 = os.clock()
local r = run(4000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
