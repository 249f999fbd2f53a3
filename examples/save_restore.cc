// Saves an object of the program's own to one string through
// CQuorPersistImpl, prints the text, restores a second object from it and
// prints what that one read back.

#include <quorxml/quorxml.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A drawing with a title and a few named layers, each with a visibility.
class Drawing : public CQuorPersistImpl {
 public:
  Drawing() : CQuorPersistImpl("Drawing") {}

  std::string title;
  struct Layer {
    std::string name;
    bool visible;
  };
  std::vector<Layer> layers;

  void Save(JQuorSaver* saver) override {
    saver->AddAttribute("title", title);
    saver->AddAttribute("layers", std::to_string(layers.size()));
    for (std::size_t i = 0; i < layers.size(); ++i) {
      JQuorSaver* layer = nullptr;
      saver->AddElement("Layer" + std::to_string(i), &layer);
      layer->AddAttribute("name", layers[i].name);
      layer->AddAttribute("visible", layers[i].visible ? "1" : "0");
    }
  }

  void Load(JQuorLoader* loader) override {
    std::string text;
    loader->GetAttribute("title", &title);
    loader->GetAttribute("layers", &text);
    layers.assign(std::stoul(text), Layer{});
    for (std::size_t i = 0; i < layers.size(); ++i) {
      JQuorLoader* layer = nullptr;
      loader->GetElement("Layer" + std::to_string(i), &layer);
      layer->GetAttribute("name", &layers[i].name);
      layer->GetAttribute("visible", &text);
      layers[i].visible = text == "1";
    }
  }
};

}  // namespace

int main() {
  Drawing drawing;
  drawing.title = "Floor plan <draft> \"B\"";
  drawing.layers = {{"walls", true}, {"doors/windows", true}, {"notes", false}};

  std::string text;
  try {
    drawing.PersistImpl(&text);
    std::printf("saved:    %s\n", text.c_str());

    Drawing restored;
    restored.Restore(text);
    std::printf("restored: title \"%s\", %zu layers\n", restored.title.c_str(), restored.layers.size());
    for (const auto& layer : restored.layers) {
      std::printf("          %s (%s)\n", layer.name.c_str(), layer.visible ? "visible" : "hidden");
    }
  } catch (QuorResult& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
