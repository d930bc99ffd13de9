package VelmoraJavaLauncher;

import java.io.File;
import java.util.HashMap;
import java.util.List;

/**
 * The Java launcher: the one class that the native launcher calls, through JNI, after it has
 * created its Java VM with this jar and the applet jars on the class path.
 *
 * <p>{@link #invokeVelmoraApplet} first verifies every applet jar that it is given: each entry must
 * be signed, and all of them by one signer whose certificate is one of the certificate files in
 * the {@code cert/} folder of the install directory. Only then does it load the applet class, from
 * the verified bytes alone, and run the applet in a window of its own. A jar that fails the check
 * stops everything before any applet code is loaded.
 *
 * <p>The applet keeps running on the AWT threads after the call has returned; when its last window
 * has been closed those threads end and the VM can be destroyed.
 */
public final class VelmoraJavaLauncher {
  /** The class as the native host looks it up. */
  public static final String NATIVE_CLASS_NAME = "VelmoraJavaLauncher/VelmoraJavaLauncher";

  /** The entry method's name and JNI descriptor as the native host looks them up. */
  public static final String NATIVE_METHOD_NAME = "invokeVelmoraApplet";

  public static final String NATIVE_METHOD_SIGNATURE =
      "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;"
          + "Ljava/util/HashMap;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I";

  /** The folder of the install directory that holds the trusted signer certificates. */
  static final String CERTIFICATE_FOLDER = "cert/";

  static final int SUCCESS = 1;
  static final int FAILURE = -1;

  private VelmoraJavaLauncher() {}

  /**
   * Verifies the applet jars, then loads {@code appletClassName} from them and shows the applet.
   *
   * @param mode reserved; the native host passes 0
   * @param gwid the value of the gateway session cookie GWID
   * @param gwdid the value of the gateway session cookie GWDID
   * @param appletClassName the applet class, by its binary name ("pkg.Applet")
   * @param appletJars the local paths of the applet jars, each to be verified
   * @param parameters the applet parameters; names are matched ignoring case
   * @param installDir the launcher's directory, ending in "/"; its {@code cert/} folder holds the
   *     trusted signer certificates
   * @param workingDir the launcher's working directory (not used)
   * @param parentDir the parent of the working directory (not used)
   * @return 1 when the applet window is up; -1, after one line on standard error, when a jar was
   *     refused or the applet could not be loaded or started
   */
  public static int invokeVelmoraApplet(int mode, String gwid, String gwdid,
      String appletClassName, String[] appletJars, HashMap<String, String> parameters,
      String installDir, String workingDir, String parentDir) {
    try {
      SignedJarVerifier verifier =
          new SignedJarVerifier(TrustedSigners.load(new File(installDir, CERTIFICATE_FOLDER)));
      List<VerifiedJar> jars = verifier.verifyAll(appletJars);
      AppletHost host = new AppletHost(appletClassName, parameters);
      host.useSessionCookies(gwid, gwdid);
      host.start(new VerifiedJarClassLoader(jars));
      return SUCCESS;
    } catch (Exception | LinkageError e) {
      // The boundary to the native host: nothing may escape as a pending exception.
      System.err.println("VelmoraJavaLauncher: " + e);
      return FAILURE;
    }
  }
}
