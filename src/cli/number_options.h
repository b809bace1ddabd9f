#pragma once

namespace CLI {
class App;
}

namespace pellax {

// Makes every whole-number and decimal option of `app` and its commands read decimal numbers
// only (util/number_text.h), as the rest of Pellax does: CLI11 alone takes "0x10" as 16 and,
// for whole numbers, "010" as 8. Call it once every option has been added.
void readNumbersAsDecimal(CLI::App& app);

}  // namespace pellax
