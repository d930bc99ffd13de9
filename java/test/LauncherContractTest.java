import java.lang.invoke.MethodType;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * Checks that the Java launcher declares the entry point exactly as its constants, which the native
 * host also uses, name it: the class, the method's name, its JNI descriptor, static and public.
 * Exits with status 1 and a line on standard error when it does not.
 */
public final class LauncherContractTest {
  private LauncherContractTest() {}

  public static void main(String[] args) throws ReflectiveOperationException {
    Class<?> launcher = Class.forName("VelmoraJavaLauncher.VelmoraJavaLauncher");
    String className = (String) launcher.getField("NATIVE_CLASS_NAME").get(null);
    String methodName = (String) launcher.getField("NATIVE_METHOD_NAME").get(null);
    String signature = (String) launcher.getField("NATIVE_METHOD_SIGNATURE").get(null);
    check(className.equals(launcher.getName().replace('.', '/')), "class " + className);
    int found = 0;
    for (Method method : launcher.getDeclaredMethods()) {
      if (!method.getName().equals(methodName)) continue;
      String descriptor =
          MethodType.methodType(method.getReturnType(), method.getParameterTypes())
              .toMethodDescriptorString();
      check(descriptor.equals(signature), methodName + " is declared as " + descriptor);
      check(Modifier.isStatic(method.getModifiers()) && Modifier.isPublic(method.getModifiers()),
          methodName + " is not public and static");
      ++found;
    }
    check(found == 1, found + " methods named " + methodName);
  }

  private static void check(boolean holds, String otherwise) {
    if (holds) return;
    System.err.println("LauncherContractTest: " + otherwise);
    System.exit(1);
  }
}
