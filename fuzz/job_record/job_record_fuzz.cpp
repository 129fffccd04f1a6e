// Hook job record files: a record that reads writes back to a text that reads to the
// same record.

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/hook_host/job_record.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  // The history reads only UTF-8 files.
  if (!is_valid_utf8(text)) return 0;
  auto record = editor::read_job_record(text);
  if (!record) return 0;
  auto written = editor::job_record_text(*record);
  if (!written) return 0;  // a path that is not UTF-8 cannot be written
  auto back = editor::read_job_record(*written);
  fuzz::check(back.has_value(), "a written job record does not read", *written);
  fuzz::check(*back == *record, "a job record changed on its way through its text", *written);
  return 0;
}
