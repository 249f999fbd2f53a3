// A JScript client of IQuorElement2: every attribute and child of a
// restored text through Enumerator, a tree built and read back, text beyond
// any code page (Cyrillic, CJK, an emoji as a surrogate pair) and the
// unpaired surrogate that has no UTF-8 form, and failures as exceptions.

function hex(number) {
  // e.number is a signed 32-bit value.
  return "0x" + (number < 0 ? number + 0x100000000 : number).toString(16).toUpperCase();
}

function failure(label, call) {
  try {
    call();
    WScript.Echo(label + ": no failure");
  } catch (e) {
    WScript.Echo(label + ": " + hex(e.number) + " " + e.description);
  }
}

// The UTF-16 code units of a string, so that the transcript stays ASCII.
function units(s) {
  var out = [];
  for (var i = 0; i < s.length; i++) out.push(s.charCodeAt(i).toString(16).toUpperCase());
  return out.join(" ");
}

function show(element, indent) {
  WScript.Echo(indent + element.GetName());
  for (var a = new Enumerator(element.AttributeNames); !a.atEnd(); a.moveNext()) {
    WScript.Echo(indent + "  @" + a.item() + " = " + element.GetAttribute(a.item()));
  }
  for (var c = new Enumerator(element.ElementNames); !c.atEnd(); c.moveNext()) {
    show(element.GetElement(c.item()), indent + "  ");
  }
}

var factory = new ActiveXObject("QuorXML.QuorXMLFactory");
var text = "<Scene Title=\"A \\\"quoted\\\" \\<b\\>\" file=\"C:\\\\tmp\\/x\" units=\"mm\">" +
           "<Light/><group><shape kind=\"sphere\"/></group><shape kind=\"box\"/></Scene>";
var root = factory.RestoreElement(text);
show(root, "");
var names = root.ElementNames;
WScript.Echo("count: " + names.Count + ", first: " + names.Item(0) + ", has Light: " + root.HasElement("Light") +
             ", has light: " + root.HasElement("light"));

var doc = factory.CreateRootElement("Document");
var list = doc.AddElement("List");
for (var i = 12; i >= 1; i--) {
  var name = "Item" + ("000" + i).slice(-4);
  list.AddElement(name).AddAttribute("n", String(i));
}
var order = [];
var back = factory.RestoreElement(doc.Persist()).GetElement("List");
for (var e = new Enumerator(back.ElementNames); !e.atEnd(); e.moveNext()) order.push(back.GetElement(e.item()).GetAttribute("n"));
WScript.Echo("order: " + order.join(","));

var unicode = "<K name=\"\u0416 \u4e2d \ud83d\ude00\"/>";
var restored = factory.RestoreElement(unicode);
WScript.Echo("unicode persist same: " + (restored.Persist() === unicode));
WScript.Echo("unicode value: " + units(restored.GetAttribute("name")));
var built = factory.CreateRootElement("\u4e2d\u6587");
built.AddElement("\u0416").AddAttribute("\ud83d\ude00", "\u00e9");
WScript.Echo("unicode built: " + units(built.Persist()));
WScript.Echo("unicode names: " + units(built.ElementNames.Item(0)) + " / " +
             units(built.GetElement("\u0416").AttributeNames.Item(0)));

failure("lone surrogate value", function () { built.AddAttribute("x", "\ud800"); });
failure("lone surrogate name", function () { built.AddElement("\udc00"); });
failure("lone surrogate text", function () { factory.RestoreElement("<a b=\"\ud83d\"/>"); });
failure("missing attribute", function () { root.GetAttribute("colour"); });
failure("missing element", function () { root.GetElement("nothing"); });
failure("duplicate attribute", function () { root.AddAttribute("units", "cm"); });
failure("duplicate element", function () { root.AddElement("group"); });
failure("bad name", function () { root.AddElement("a>b"); });
failure("bad index", function () { names.Item(-1); });
WScript.Echo("built unchanged: " + units(built.Persist()));

names = null;
root = null;
doc = null;
list = null;
back = null;
restored = null;
built = null;
factory = null;
CollectGarbage();
WScript.Echo("done");
