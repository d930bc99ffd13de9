package velmora.demo;

import java.applet.Applet;
import java.awt.BorderLayout;
import java.awt.Label;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

/**
 * A small applet for the demo and the tests: it shows its "greeting" parameter, and reports on
 * standard output, once initialised, what its host gave it (the greeting, asked for in upper
 * case, the code base, and the first line of its own resource "greeting.txt").
 */
public class DemoApplet extends Applet {
  private static final long serialVersionUID = 1L;

  @Override
  public void init() {
    String greeting = getParameter("GREETING");
    String resource = readResource("greeting.txt");
    setLayout(new BorderLayout());
    add(new Label(greeting == null ? "Velmora demo applet" : greeting), BorderLayout.CENTER);
    System.out.println("DemoApplet greeting=" + greeting + " codeBase=" + getCodeBase()
        + " resource=" + resource);
    System.out.flush();
  }

  private String readResource(String name) {
    try (InputStream in = getClass().getResourceAsStream(name)) {
      if (in == null) return null;
      return new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8)).readLine();
    } catch (IOException e) {
      return "unreadable: " + e.getMessage();
    }
  }
}
