# Runs check_unity_names.cmake on made-up programs of two test files, one
# line each, so a checker that quietly passes everything fails here.
#
#   cmake -DSCRATCH=<empty folder> -P check_unity_names_test.cmake

cmake_minimum_required(VERSION 3.25)

set(_checker ${CMAKE_CURRENT_LIST_DIR}/check_unity_names.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/judge_cases.cmake)

# "<line of a.cpp>|<line of b.cpp>|<layer of b.cpp>|<pass or fail>"; a.cpp
# is in layer one, and @ stands for a semicolon (CMake's list separator).
set(_cases
  "void Put16(std::vector<uint8_t>& v, size_t at, int x) {|void Put16(std::vector<uint8_t>& v, uint32_t x) {|one|fail"
  "std::vector<uint8_t> Header(int version,|std::vector<uint8_t> Header(int type, int width,|one|fail"
  "struct Loaded {|struct Loaded {|one|fail"
  "class ShortStream : public TMemoryStream {|class ShortStream final : public TStream {|one|fail"
  "enum class Move { Flip }@|enum class Move { Mirror }@|one|fail"
  "const int kSide = 3@|constexpr int kSide = 4@|one|fail"
  "const KnownDifference kTable[] = {|const int kTable[] = {|one|fail"
  "using Bytes = std::vector<uint8_t>@|using Bytes = std::vector<uint8_t>@|one|fail"
  "typedef std::vector<uint8_t> Bytes@|using Bytes = std::vector<uint8_t>@|one|fail"
  "const std::vector<uint8_t> kBytes = MakeBytes(1, 2)@|const std::vector<uint8_t> kBytes = MakeBytes(3, 4)@|one|fail"
  "const QString kManagerKey = QStringLiteral(\"a\")@|const QString kManagerKey = QStringLiteral(\"b\")@|one|fail"
  "int g_count@|int g_count = 0@|one|fail"
  "QStringList g_messages@|QStringList g_messages@|one|fail"
  "std::function<void(int)> g_callback@|std::function<void(int)> g_callback@|one|fail"
  "constexpr QPoint kAt(8, 8)@|constexpr QPoint kAt(9, 9)@|one|fail"
  "static const char* const kNames[] = {|const char* kNames[3]@|one|fail"
  "[[nodiscard]] bool Check(int) { return true@ }|[[nodiscard]] bool Check(int x) { return x > 0@ }|one|fail"
  "template <typename T> T Twice(T x) { return 2 * x@ }|template <typename T> T Twice(T x) { return x + x@ }|one|fail"
  "template <typename T, typename U = std::vector<T>> U Many(T x) {|int Many(int x) {|one|fail"
  "const auto kSquare = [](int x) { return x * x@ }@|const auto kSquare = [](int x) { return x * x@ }@|one|fail"
  "std::ostream& operator<<(std::ostream& os, const platform::TRect& r) {|std::ostream& operator<<(std::ostream& out, const platform::TRect &rect) {|one|fail"
  "void Put16(std::vector<uint8_t>& v, size_t at, int x) {|void Put16(std::vector<uint8_t>& v, size_t at, int x) {|two|pass"
  "void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name@ }|void PrintTo(const Case& c, std::ostream* os) {|one|pass"
  "    void Put16(int x) {|    void Put16(int x) {|one|pass"
  "void Helper(int x)@|void Helper(int x)@|one|pass"
  "struct Probe@|struct Probe@|one|pass"
  "TEST(Suite, Name) {|TEST(Suite, Name) {|one|pass"
  "void Fill(int x) {|void FillRows(int x) {|one|pass"
  "extern int g_count@|extern int g_count@|one|pass"
  "using testsupport::MakeImage@|using testsupport::MakeImage@|one|pass"
  "template <typename T>|template <typename T>|one|pass"
  "public:|public:|one|pass"
  "void Widget::Paint() {|void Canvas::Paint() {|one|pass"
  "std::ostream& operator<<(std::ostream& os, const Rgb& c) {|std::ostream& operator<<(std::ostream& os, const Picture& p) {|one|pass")

set(_wrong "")
set(_n 0)
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _a)
  list(GET _parts 1 _b)
  list(GET _parts 2 _layer)
  list(GET _parts 3 _expect)
  string(REPLACE "@" ";" _a "${_a}")
  string(REPLACE "@" ";" _b "${_b}")
  math(EXPR _n "${_n} + 1")
  set(_tree "${SCRATCH}/case${_n}")
  file(REMOVE_RECURSE "${_tree}")
  file(WRITE "${_tree}/one/a.cpp" "// made up\nnamespace {\n${_a}\n}  // namespace\n")
  file(WRITE "${_tree}/${_layer}/b.cpp" "// made up\nnamespace {\n${_b}\n}  // namespace\n")
  # A module of the layer is no part of its program.
  file(WRITE "${_tree}/one/modules/m/m.cpp" "${_a}\n")
  judge_case(_wrong ${_expect} "'${_a}' beside '${_b}' in ${_layer}"
             ${CMAKE_COMMAND} -DROOT=${_tree} -DLAYERS=one,two -P ${_checker})
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
report_wrong_verdicts("unity name check" "${_wrong}")
