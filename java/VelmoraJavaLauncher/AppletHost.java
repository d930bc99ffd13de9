package VelmoraJavaLauncher;

import java.applet.Applet;
import java.applet.AppletContext;
import java.applet.AppletStub;
import java.applet.AudioClip;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.Frame;
import java.awt.Image;
import java.awt.Toolkit;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.io.InputStream;
import java.lang.reflect.InvocationTargetException;
import java.net.CookieHandler;
import java.net.CookieManager;
import java.net.CookiePolicy;
import java.net.HttpCookie;
import java.net.MalformedURLException;
import java.net.URI;
import java.net.URISyntaxException;
import java.net.URL;
import java.util.Collections;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.Iterator;
import java.util.Map;
import java.util.TreeMap;

/**
 * Runs one applet in a window of its own, titled with the applet's class name, and plays the
 * browser for it: parameters by name ignoring case, as browsers match PARAM tags; the code base and
 * document base on the gateway; the gateway session cookies for the applet's own requests.
 *
 * <p>Closing the window stops and destroys the applet and disposes of the window, so that the AWT
 * threads, and with them the VM, can end.
 */
final class AppletHost implements AppletStub, AppletContext {
  /** The parameters that name the gateway: its host and the applet's code base URL. */
  static final String HOST_PARAMETER = "quenaris-hvxhost";

  static final String CODE_BASE_PARAMETER = "quenaris-code-base";

  private static final int DEFAULT_WIDTH = 640;
  private static final int DEFAULT_HEIGHT = 480;

  private final String className;
  private final Map<String, String> parameters = new TreeMap<>(String.CASE_INSENSITIVE_ORDER);
  private final Map<String, InputStream> streams = new HashMap<>();
  private final URL documentBase;
  private final URL codeBase;
  private Applet applet;
  private Frame frame;
  private volatile boolean active;

  /**
   * @param className the applet class by its binary name; "/" separators, as some pages write
   *     the code attribute, are taken for "."
   * @param given the applet parameters
   */
  AppletHost(String className, Map<String, String> given) {
    this.className = className == null ? null : className.replace('/', '.');
    if (given != null) {
      for (Map.Entry<String, String> entry : given.entrySet()) {
        if (entry.getKey() != null && entry.getValue() != null) {
          parameters.put(entry.getKey(), entry.getValue());
        }
      }
    }
    String host = parameters.get(HOST_PARAMETER);
    documentBase = host == null ? null : url("https://" + host + "/");
    String code = parameters.get(CODE_BASE_PARAMETER);
    codeBase = code == null ? documentBase : url(code);
  }

  /** Hands the session cookies to the applet's HTTP requests to the code base's host. */
  void useSessionCookies(String gwid, String gwdid) {
    if (codeBase == null) return;
    try {
      URI gateway = codeBase.toURI();
      CookieManager cookies = new CookieManager(null, CookiePolicy.ACCEPT_ORIGINAL_SERVER);
      addCookie(cookies, gateway, "GWID", gwid);
      addCookie(cookies, gateway, "GWDID", gwdid);
      CookieHandler.setDefault(cookies);
    } catch (URISyntaxException e) {
      // A code base that is no URI has no requests to carry cookies.
    }
  }

  private static void addCookie(CookieManager cookies, URI gateway, String name, String value) {
    if (value == null || value.isEmpty()) return;
    HttpCookie cookie = new HttpCookie(name, value);
    cookie.setPath("/");
    cookie.setVersion(0);
    cookies.getCookieStore().add(gateway, cookie);
  }

  /**
   * Loads the applet class with {@code loader}, makes the applet, and shows, initialises and
   * starts it on the AWT event thread. Returns once the window is up.
   *
   * @throws ReflectiveOperationException when the class is missing, is no applet or cannot be made
   */
  void start(ClassLoader loader) throws ReflectiveOperationException, InterruptedException {
    Class<?> type = Class.forName(className, true, loader);
    if (!Applet.class.isAssignableFrom(type)) {
      throw new InstantiationException(className + " is not a java.applet.Applet");
    }
    final Applet made = (Applet) type.getDeclaredConstructor().newInstance();
    try {
      EventQueue.invokeAndWait(new Runnable() {
        @Override
        public void run() {
          open(made);
        }
      });
    } catch (InvocationTargetException e) {
      dispose();
      throw new InvocationTargetException(e.getCause(), className + " failed to start: "
          + e.getCause());
    }
  }

  private void open(Applet made) {
    applet = made;
    applet.setStub(this);
    frame = new Frame(className);
    frame.addWindowListener(new WindowAdapter() {
      @Override
      public void windowClosing(WindowEvent event) {
        close();
      }
    });
    applet.setPreferredSize(new Dimension(size("width", DEFAULT_WIDTH),
        size("height", DEFAULT_HEIGHT)));
    frame.add(applet);
    applet.init();
    frame.pack();
    frame.setVisible(true);
    active = true;
    applet.start();
  }

  private void close() {
    active = false;
    applet.stop();
    applet.destroy();
    dispose();
  }

  private void dispose() {
    if (frame != null) frame.dispose();
  }

  private int size(String name, int fallback) {
    try {
      int value = Integer.parseInt(parameters.get(name).trim());
      return value > 0 ? value : fallback;
    } catch (RuntimeException e) {
      return fallback;  // absent or not a number
    }
  }

  private static URL url(String text) {
    try {
      return new URL(text);
    } catch (MalformedURLException e) {
      return null;
    }
  }

  // AppletStub

  @Override
  public boolean isActive() {
    return active;
  }

  @Override
  public URL getDocumentBase() {
    return documentBase;
  }

  @Override
  public URL getCodeBase() {
    return codeBase;
  }

  @Override
  public String getParameter(String name) {
    return name == null ? null : parameters.get(name);
  }

  @Override
  public AppletContext getAppletContext() {
    return this;
  }

  @Override
  public void appletResize(int width, int height) {
    applet.setPreferredSize(new Dimension(width, height));
    if (frame != null) frame.pack();
  }

  // AppletContext

  @Override
  public AudioClip getAudioClip(URL url) {
    return Applet.newAudioClip(url);
  }

  @Override
  public Image getImage(URL url) {
    return Toolkit.getDefaultToolkit().getImage(url);
  }

  @Override
  public Applet getApplet(String name) {
    return name != null && name.equalsIgnoreCase(parameters.get("name")) ? applet : null;
  }

  @Override
  public Enumeration<Applet> getApplets() {
    return Collections.enumeration(Collections.singletonList(applet));
  }

  /** There is no browser to show a document in: the request is dropped. */
  @Override
  public void showDocument(URL url) {}

  @Override
  public void showDocument(URL url, String target) {}

  /** There is no status line: the text is dropped. */
  @Override
  public void showStatus(String status) {}

  @Override
  public void setStream(String key, InputStream stream) {
    if (stream == null) {
      streams.remove(key);
    } else {
      streams.put(key, stream);
    }
  }

  @Override
  public InputStream getStream(String key) {
    return streams.get(key);
  }

  @Override
  public Iterator<String> getStreamKeys() {
    return streams.keySet().iterator();
  }
}
