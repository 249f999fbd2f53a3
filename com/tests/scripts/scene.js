// A JScript client of the server: the factory by ProgID, a named root, the
// worked example restored and written back, and failures through exceptions.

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

var root = factory.CreateRootElement("Scene");
WScript.Echo("name: " + root.GetName());
WScript.Echo("persist: " + root.Persist());

// Each backslash and quote of the text is escaped once more for JScript.
var text = "<Scene Title=\"A \\\"quoted\\\" \\<b\\>\" file=\"C:\\\\tmp\\/x\" units=\"mm\">" +
           "<Light/><group><shape kind=\"sphere\"/></group><shape kind=\"box\"/></Scene>";
WScript.Echo("length: " + text.length);
var restored = factory.RestoreElement(text);
WScript.Echo("restored: " + restored.GetName());
WScript.Echo("written: " + restored.Persist());
WScript.Echo("same: " + (restored.Persist() === text));

failure("invalid name", function () { factory.CreateRootElement("a<b"); });
failure("malformed", function () { factory.RestoreElement(" <a/>"); });
failure("malformed", function () { factory.RestoreElement("<a x='1'/>"); });
failure("empty", function () { factory.RestoreElement(""); });

root = null;
restored = null;
factory = null;
CollectGarbage();
WScript.Echo("done");
