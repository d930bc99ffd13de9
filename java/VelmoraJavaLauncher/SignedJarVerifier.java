package VelmoraJavaLauncher;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.security.CodeSigner;
import java.security.GeneralSecurityException;
import java.security.cert.Certificate;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Checks applet jars before any of their code is loaded. A jar passes when every entry other than
 * a directory or the signature files themselves is signed, its bytes match its signature, and one
 * signer, whose certificate is trusted, signed every entry of every jar checked by this verifier.
 */
final class SignedJarVerifier {
  private final Set<Certificate> trusted;
  private Certificate signer;  // the trusted signer of the first signed entry, then of all

  SignedJarVerifier(Set<Certificate> trusted) {
    this.trusted = trusted;
  }

  /**
   * Checks every jar of {@code paths}, in order.
   *
   * @return the verified jars, in the same order
   * @throws GeneralSecurityException naming the jar and entry at the first failure
   */
  List<VerifiedJar> verifyAll(String[] paths) throws GeneralSecurityException, IOException {
    if (paths == null || paths.length == 0) {
      throw new GeneralSecurityException("no applet jar to verify");
    }
    List<VerifiedJar> jars = new ArrayList<>();
    for (String path : paths) jars.add(verify(new File(path)));
    return jars;
  }

  private VerifiedJar verify(File file) throws GeneralSecurityException, IOException {
    if (!file.isFile()) throw new GeneralSecurityException(file + ": no such applet jar");
    Map<String, byte[]> entries = new LinkedHashMap<>();
    CodeSigner[] signers = null;
    try (JarFile jar = new JarFile(file, true)) {
      for (Enumeration<JarEntry> all = jar.entries(); all.hasMoreElements(); ) {
        JarEntry entry = all.nextElement();
        // Reading the whole entry is what checks its bytes against the signature.
        byte[] bytes = read(jar, entry, file);
        if (entry.isDirectory() || isSignatureFile(entry.getName())) continue;
        signers = checkSigners(entry, file);
        entries.put(entry.getName(), bytes);
      }
    }
    if (entries.isEmpty()) throw new GeneralSecurityException(file + ": no signed entry");
    return new VerifiedJar(file.toURI().toURL(), signers, entries);
  }

  private static byte[] read(JarFile jar, JarEntry entry, File file)
      throws GeneralSecurityException, IOException {
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    try (InputStream in = jar.getInputStream(entry)) {
      byte[] chunk = new byte[8192];
      for (int n; (n = in.read(chunk)) > 0; ) bytes.write(chunk, 0, n);
    } catch (SecurityException e) {
      throw new GeneralSecurityException(
          file + ": entry " + entry.getName() + " does not match its signature", e);
    }
    return bytes.toByteArray();
  }

  /** Accepts the entry's signers when one of them is the one trusted signer. */
  private CodeSigner[] checkSigners(JarEntry entry, File file) throws GeneralSecurityException {
    CodeSigner[] signers = entry.getCodeSigners();
    if (signers == null || signers.length == 0) {
      throw new GeneralSecurityException(file + ": entry " + entry.getName() + " is not signed");
    }
    for (CodeSigner candidate : signers) {
      Certificate certificate = candidate.getSignerCertPath().getCertificates().get(0);
      if (signer == null && trusted.contains(certificate)) signer = certificate;
      if (certificate.equals(signer)) return signers;
    }
    throw new GeneralSecurityException(file + ": entry " + entry.getName()
        + (signer == null ? " is not signed by a trusted signer" : " has another signer"));
  }

  /** The manifest and the signature files, which a signature does not cover. */
  private static boolean isSignatureFile(String name) {
    String upper = name.toUpperCase(Locale.ROOT);
    if (upper.equals(JarFile.MANIFEST_NAME)) return true;
    if (!upper.startsWith("META-INF/") || upper.indexOf('/', "META-INF/".length()) >= 0) {
      return false;
    }
    return upper.endsWith(".SF") || upper.endsWith(".DSA") || upper.endsWith(".RSA")
        || upper.endsWith(".EC") || upper.startsWith("META-INF/SIG-");
  }
}
