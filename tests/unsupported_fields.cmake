# Compiles tests/unsupported_field.cc once for each field type that is not
# stored; each must fail with exactly one error, the static_assert whose text
# says what to do.
#   cmake -DCXX=compiler -DSOURCE_DIR=dir -P unsupported_fields.cmake
set(cases
  "char|a character (char, wchar_t, char16_t, char32_t) has no text form"
  "std::variant<int, double>|this class is not a field"
  "std::vector<char>|a character (char, wchar_t, char16_t, char32_t) has no text form"
  "std::pair<int, wchar_t>|a character (char, wchar_t, char16_t, char32_t) has no text form"
  "std::map<std::vector<int>, int>|a map's key is stored as the text of an attribute"
  "int*|a raw pointer is not a field"
  "std::optional<std::optional<int>>|a std::optional or std::unique_ptr holds a field directly"
  "std::unique_ptr<std::set<wchar_t>>|a character (char, wchar_t, char16_t, char32_t) has no text form"
)
set(failed "")
foreach(entry IN LISTS cases)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} type)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${entry}" ${after} -1 expected)
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -I${SOURCE_DIR}/include -include variant -include map -include set
            "-DFIELD_TYPE=${type}" ${SOURCE_DIR}/tests/unsupported_field.cc
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL ": error:" errors "${out}")
  list(LENGTH errors count)
  string(FIND "${out}" "quorxml: ${expected}" at)
  if(result EQUAL 0 OR NOT count EQUAL 1 OR at EQUAL -1)
    string(APPEND failed "${type}: ${count} errors, expected one with \"${expected}\":\n${out}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
