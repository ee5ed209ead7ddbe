// End tags found the way the tokenizer reads them.

#include "platform/browser/end_tag_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::browser::ScanEndTags;
using platform::browser::SourceSpan;
using Offsets = std::vector<std::size_t>;

// ScanEndTags is run over short sources, and the offsets it returns for "form" are compared with
// the places where a real end tag begins. Look-alikes inside quoted attributes, comments and
// unfinished tags have to be passed over.
TEST(EndTagScanTest, FindsTheEndTagsTheTokenizerEmits) {
  struct Case {
    const char* source;
    // Ranges to skip, as start and length. In the script row, {8, 7} covers the 7 characters after
    // the 8 of the opening script tag, so only the end tag at 24 is found.
    std::vector<SourceSpan> opaque;
    Offsets found;
  } cases[] = {
      {"</form></FORM ></Form/>", {}, {0, 7, 15}},
      {"</forms></for></form-x>", {}, {}},
      {"<a title='</form>'></form>", {}, {19}},
      {"<a title=\"x'</form>\"></form>", {}, {21}},
      {"<a x=</form>></form>", {}, {13}},
      {"</div a=\"</form>\"></form>", {}, {18}},
      {"<!-- </form> --></form>", {}, {16}},
      {"<!--></form>", {}, {5}},
      {"<!-- --!></form>", {}, {9}},
      {"<? </form> ?></form>", {}, {13}},
      {"<!DOCTYPE </form></form>", {}, {17}},
      {"</ form></form>", {}, {8}},
      {"</></form>", {}, {3}},
      {"<</form>", {}, {1}},
      {"<script></form></script></form>", {{8, 7}}, {24}},
      {"</form", {}, {}},
      {"</form a='>", {}, {}},
      {"</form><!-- </form>", {}, {0}},
      {"<p a=\"</form>", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanEndTags(c.source, c.opaque, "form"), c.found) << c.source;
}

}  // namespace
