package VelmoraJavaLauncher;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;
import java.security.SecureClassLoader;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;

/**
 * Loads applet classes and resources from verified jars only, searched in their order.
 *
 * <p>Its parent is the loader above the application class loader, so the jars that also sit on the
 * VM's class path are never read from there, unchecked; and a jar's manifest Class-Path is not
 * followed. Resources are served from the verified bytes under "velmora-verified:" URLs.
 */
final class VerifiedJarClassLoader extends SecureClassLoader {
  private static final String RESOURCE_PROTOCOL = "velmora-verified";

  private final List<VerifiedJar> jars;
  private final URLStreamHandler resources = new VerifiedResourceHandler();

  VerifiedJarClassLoader(List<VerifiedJar> jars) {
    super(ClassLoader.getSystemClassLoader().getParent());
    this.jars = jars;
  }

  @Override
  protected Class<?> findClass(String name) throws ClassNotFoundException {
    String path = name.replace('.', '/') + ".class";
    for (VerifiedJar jar : jars) {
      byte[] bytes = jar.entry(path);
      if (bytes != null) return defineClass(name, bytes, 0, bytes.length, jar.source());
    }
    throw new ClassNotFoundException(name);
  }

  @Override
  protected URL findResource(String name) {
    Enumeration<URL> all = findResources(name);
    return all.hasMoreElements() ? all.nextElement() : null;
  }

  @Override
  protected Enumeration<URL> findResources(String name) {
    List<URL> found = new ArrayList<>();
    for (int i = 0; i < jars.size(); ++i) {
      if (jars.get(i).entry(name) == null) continue;
      try {
        found.add(new URL(RESOURCE_PROTOCOL, "", -1, "/" + i + "/" + name, resources));
      } catch (MalformedURLException e) {
        // A name that makes no URL is no resource.
      }
    }
    return Collections.enumeration(found);
  }

  /** Opens "velmora-verified:/<jar index>/<entry name>" from the verified bytes. */
  private final class VerifiedResourceHandler extends URLStreamHandler {
    @Override
    protected URLConnection openConnection(URL url) {
      String path = url.getPath();
      int slash = path.indexOf('/', 1);
      final byte[] bytes =
          jars.get(Integer.parseInt(path.substring(1, slash))).entry(path.substring(slash + 1));
      return new URLConnection(url) {
        @Override
        public void connect() {}

        @Override
        public InputStream getInputStream() {
          return new ByteArrayInputStream(bytes);
        }
      };
    }
  }
}
