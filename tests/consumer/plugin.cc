// A plugin that uses the installed class library: a shared object linked
// against it, which a host loads with dlopen, so that the library is loaded
// late, after the host has started, as with any plugin. Restores a tree,
// adds to it (which goes through the library's thread-local state) and
// writes it back.

#include <quorxml/quorxml.h>

#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) int quorxml_plugin_round_trip(char* out, unsigned long size) {
  try {
    CQuorXMLFactory factory;
    JQuorElement* root = nullptr;
    factory.RestoreElement(
        "<Document version=\"2\"><Section title=\"Intro\"><Item/></Section>"
        "<Section_long_enough_for_the_heap title=\"More\"/></Document>",
        &root);
    JQuorSaver* saver = dynamic_cast<JQuorSaver*>(root);
    JQuorSaver* added = nullptr;
    saver->AddElement("Added_with_a_name_longer_than_fifteen", &added);
    added->AddAttribute("by", "plugin");
    std::string text;
    root->Persist(&text);
    delete root;
    if (text.size() + 1 > size) return 1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
  } catch (...) {
    return 2;
  }
}
