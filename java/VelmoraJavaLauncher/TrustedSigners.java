package VelmoraJavaLauncher;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.security.GeneralSecurityException;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.util.HashSet;
import java.util.Set;

/**
 * The certificates of the signers whose applets may run: every X.509 certificate, PEM or DER,
 * found in the files of one folder. Files that hold no certificate are passed over.
 */
final class TrustedSigners {
  private TrustedSigners() {}

  /**
   * Reads the certificates of the files in {@code folder}.
   *
   * @throws GeneralSecurityException when the folder holds no certificate at all
   */
  static Set<Certificate> load(File folder) throws GeneralSecurityException {
    Set<Certificate> trusted = new HashSet<>();
    File[] files = folder.listFiles();
    if (files != null) {
      CertificateFactory factory = CertificateFactory.getInstance("X.509");
      for (File file : files) {
        if (file.isFile()) trusted.addAll(read(factory, file));
      }
    }
    if (trusted.isEmpty()) {
      throw new GeneralSecurityException("no trusted signer certificate in " + folder);
    }
    return trusted;
  }

  private static Set<Certificate> read(CertificateFactory factory, File file) {
    Set<Certificate> certificates = new HashSet<>();
    try (InputStream in = new FileInputStream(file)) {
      certificates.addAll(factory.generateCertificates(in));
    } catch (IOException | CertificateException e) {
      // Not a certificate file: it names no signer.
    }
    return certificates;
  }
}
