package VelmoraJavaLauncher;

import java.net.URL;
import java.security.CodeSigner;
import java.security.CodeSource;
import java.util.Map;

/**
 * One applet jar after its signature check: the bytes of its signed entries, read once during the
 * check, and where they came from. Classes and resources are served from these bytes only, so a jar
 * that changes on disk after the check changes nothing.
 */
final class VerifiedJar {
  private final CodeSource source;
  private final Map<String, byte[]> entries;

  VerifiedJar(URL location, CodeSigner[] signers, Map<String, byte[]> entries) {
    this.source = new CodeSource(location, signers);
    this.entries = entries;
  }

  CodeSource source() {
    return source;
  }

  /** The bytes of the entry {@code name}, or null when the jar has no such signed entry. */
  byte[] entry(String name) {
    return entries.get(name);
  }
}
