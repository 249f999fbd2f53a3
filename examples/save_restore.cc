// Saves an object of the program's own to one string through
// CQuorPersistImpl, prints the text, restores a second object from it and
// prints what that one read back; then changes one setting in the stored
// text in place and removes a layer, without rebuilding the tree.

#include <quorxml/quorxml.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The name of list item `i`: zero-padded, so that table order is list order.
std::string LayerName(std::size_t i) {
  std::string digits = std::to_string(i);
  return "Layer" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

// A drawing with a title, a zoom factor and a few named layers, each with a
// visibility.
class Drawing : public CQuorPersistImpl {
 public:
  Drawing() : CQuorPersistImpl("Drawing") {}

  std::string title;
  double zoom = 1;
  struct Layer {
    std::string name;
    bool visible = true;
  };
  std::vector<Layer> layers;

  void Save(JQuorSaver* saver) override {
    quorxml::Put(saver, "title", title);
    quorxml::Put(saver, "zoom", zoom);  // the shortest text that reads back
    JQuorSaver* list = nullptr;
    saver->AddElement("Layers", &list);
    quorxml::Put(list, "count", layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
      JQuorSaver* layer = nullptr;
      list->AddElement(LayerName(i), &layer);
      quorxml::Put(layer, "name", layers[i].name);
      quorxml::Put(layer, "visible", layers[i].visible);
    }
  }

  void Load(JQuorLoader* loader) override {
    title = quorxml::Get<std::string>(loader, "title");
    zoom = quorxml::Get(loader, "zoom", 1.0);  // texts without a zoom still load
    JQuorLoader* list = nullptr;
    loader->GetElement("Layers", &list);
    layers.clear();
    // The children come in table order, which is the list order.
    for (const auto& [name, layer] : CQuorChildren(list)) {
      layers.push_back(Layer{quorxml::Get<std::string>(layer, "name"), quorxml::Get<bool>(layer, "visible")});
    }
    if (layers.size() != quorxml::Get<std::size_t>(list, "count")) throw QuorResult("Layers: count does not match");
  }
};

void Print(const char* label, const Drawing& drawing) {
  std::printf("%s title \"%s\", zoom %g, %zu layers\n", label, drawing.title.c_str(), drawing.zoom,
              drawing.layers.size());
  for (const auto& layer : drawing.layers) {
    std::printf("          %s (%s)\n", layer.name.c_str(), layer.visible ? "visible" : "hidden");
  }
}

}  // namespace

int main() {
  Drawing drawing;
  drawing.title = "Floor plan <draft> \"B\"";
  drawing.zoom = 1.0 / 3;
  drawing.layers = {{"walls", true}, {"doors/windows", true}, {"notes", false}};

  try {
    std::string text;
    drawing.PersistImpl(&text);
    std::printf("saved:    %s\n", text.c_str());

    Drawing restored;
    restored.Restore(text);
    Print("restored:", restored);

    // One setting changed and one layer removed in the stored text itself.
    CQuorXMLFactory factory;
    JQuorElement* root = nullptr;
    factory.RestoreElement(text, &root);
    quorxml::Set(root, "zoom", 0.5);
    JQuorLoader* list = nullptr;
    dynamic_cast<JQuorLoader*>(root)->GetElement("Layers", &list);
    quorxml::RemoveElement(list, LayerName(2));
    quorxml::Set(list, "count", 2);
    root->Persist(&text);
    delete root;
    std::printf("edited:   %s\n", text.c_str());
    Drawing edited;
    edited.Restore(text);
    Print("read:    ", edited);
  } catch (QuorResult& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
