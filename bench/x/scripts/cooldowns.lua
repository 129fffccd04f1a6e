local function run(units, ticks)
  local abilities = {"slash", "bolt", "heal", "dash", "shield"}
  local lengths = {3, 7, 11, 5, 17}
  local names = {}
  for u = 0, units - 1 do names[#names + 1] = "unit" .. u end
  local cds = {}
  local count = 0
  local used = 0
  local skipped = 0
  local seed = 11
  for t = 0, ticks - 1 do
    for _, name in ipairs(names) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local a = (seed // 1024) % 5 + 1
      local key = name .. ":" .. abilities[a]
      if cds[key] ~= nil then
        skipped = skipped + 1
      else
        cds[key] = lengths[a]
        count = count + 1
        used = used + 1
      end
    end
    local done = {}
    for key, v in pairs(cds) do
      local left = v - 1
      if left <= 0 then done[#done + 1] = key else cds[key] = left end
    end
    for _, key in ipairs(done) do
      cds[key] = nil
      count = count - 1
    end
  end
  return used * 100000 + skipped * 10 + count
end
local t0 = os.clock()
local r = run(60, 2000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
