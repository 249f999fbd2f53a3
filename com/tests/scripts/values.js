// A JScript client of IQuorElement3 under a comma-decimal user locale (the
// test runs it with LC_ALL=de_DE.UTF-8): a restored text changed in place,
// numbers written and read through SetAttribute and GetNumber, and a removed
// child that the script still holds.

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

var factory = new ActiveXObject("QuorXML.QuorXMLFactory");
var root = factory.RestoreElement('<Settings gridSize="10" theme="dark" x="0.5">' +
                                  '<Cache size="3"/><Window width="800"/></Settings>');
root.SetAttribute("y", 0.1);
root.SetAttribute("gridSize", 20);
root.SetAttribute("visible", true);
root.SetAttribute("third", 1 / 3);
WScript.Echo("x is 0.5: " + (root.GetNumber("x") === 0.5));
WScript.Echo("y reads 0.1: " + (root.GetNumber("y") === 0.1) + ", stored as " + root.GetAttribute("y"));
WScript.Echo("third reads back: " + (root.GetNumber("third") === 1 / 3));

WScript.Echo("removed theme: " + root.RemoveAttribute("theme") + ", again: " + root.RemoveAttribute("theme"));
var cache = root.GetElement("Cache");
WScript.Echo("removed Cache: " + root.RemoveElement("Cache") + ", again: " + root.RemoveElement("Cache"));
WScript.Echo("held Cache: " + cache.Persist());
var window = root.GetElement("Window");
window.SetAttribute("width", window.GetNumber("width") + 224);
WScript.Echo(root.Persist());

failure("not a number", function () { root.GetNumber("visible"); });
failure("null", function () { root.SetAttribute("when", null); });
failure("missing", function () { root.GetNumber("nothing"); });
WScript.Echo("done");
